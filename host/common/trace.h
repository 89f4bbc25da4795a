#pragma once

// The trace log: one timestamped line per event, "[<seconds>.<ms>s] <message>\n",
// appended with its own open, write and close so the file is complete on disk
// up to the last line whatever happens to the process. Safe from any thread and
// from a signal handler; never fails (a line that cannot be written is lost).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace velix {

inline constexpr const char* kTraceLogName = "velix-trace.log";
inline constexpr const char* kCrashLogName = "velix-crash.log";

// Fills the write-once path cells; later calls change nothing. Until then the
// bare file names are used, which resolve against the current directory.
void set_log_paths(std::string_view trace_path, std::string_view crash_path);
const char* trace_log_path();
const char* crash_log_path();

void trace(std::string_view message);

// "[1700000000.007s] message\n"; a clock before 1970 reads 0.000.
std::string format_trace_line(std::chrono::system_clock::time_point when, std::string_view message);

// Creates the trace log or cuts it to zero length; failures are ignored.
void empty_trace_log();

// File writes for the crash paths: no allocation, failures ignored.
void replace_file(const char* path, const char* text, size_t length);
void append_file(const char* path, const char* text, size_t length);

}  // namespace velix
