#pragma once

// The fatal-error hook: when the host's own code stops on an unrecoverable
// error (a failed invariant, an exception nobody caught) it leaves a
// "VELIX PANIC" record with a backtrace in the crash log, on stderr and at the
// end of the trace log, then ends the process with a non-zero code.

#include <string>
#include <string_view>
#include <vector>

namespace velix {

// Makes std::terminate (an uncaught exception) go through the hook. The hook
// keeps its own copies of both paths.
void install_fatal_error_hook(std::string_view trace_path, std::string_view crash_path);

// Writes the record and aborts. `where`: the source location, "file:line".
[[noreturn]] void fatal_error(std::string_view where, std::string_view message);

// The record's text for the given backtrace frames.
std::string fatal_error_record(std::string_view where, std::string_view message,
                               const std::vector<std::string>& frames);

}  // namespace velix

#define VELIX_STRINGIFY_(x) #x
#define VELIX_STRINGIFY(x) VELIX_STRINGIFY_(x)
// "file:line" of the place it is written.
#define VELIX_HERE __FILE__ ":" VELIX_STRINGIFY(__LINE__)

// Stops the process through the fatal-error hook when `condition` is false.
#define VELIX_INVARIANT(condition, message)                                                \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      ::velix::fatal_error(VELIX_HERE,                                                     \
                           std::string("invariant failed: " #condition ": ") + (message)); \
    }                                                                                      \
  } while (false)
