#pragma once

// The native crash handler: a hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL)
// leaves a five-line record, named with the Windows exception codes the crash
// log has always used, in the crash log, on stderr and in the trace log. Then
// the fault takes its usual course. Everything on the handler's path is
// async-signal-safe: no allocation, no locks, only open/write/close.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velix::platform {

inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kStackOverflow = 0xC00000FD;
inline constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
inline constexpr uint32_t kDatatypeMisalignment = 0x80000002;
inline constexpr uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kIntDivideByZero = 0xC0000094;
inline constexpr uint32_t kPrivInstruction = 0xC0000096;

// "ACCESS_VIOLATION", …; nullptr for a code outside the seven.
const char* crash_code_name(uint32_t code);

enum class AccessKind { Read, Write, Execute };

struct CrashFacts {
  uint32_t code = 0;
  uint64_t address = 0;  // the faulting instruction
  uint64_t thread_id = 0;
  // Written only for an access violation.
  AccessKind access = AccessKind::Read;
  uint64_t accessed_address = 0;
};

// Which record a signal gets: one of the seven codes, or 0 to leave it alone.
// `in_stack_guard`: the fault address lies in the thread's stack guard.
uint32_t crash_code_for_signal(int signo, int si_code, bool in_stack_guard);

// Formats the record into `buffer`; returns its length, or 0 when the code is
// not one of the seven or the buffer is too small. Async-signal-safe.
size_t format_crash_record(const CrashFacts& facts, char* buffer, size_t capacity);
// The same as a string, for callers off the signal path.
std::string crash_record(const CrashFacts& facts);

// Where a record goes besides stderr. Both must be async-signal-safe.
struct CrashSinks {
  void (*replace_crash_log)(const char* text, size_t length) = nullptr;
  void (*trace)(const char* text, size_t length) = nullptr;
};

// Installs the handlers for the four signals and gives the calling thread its
// alternate stack. A handler that was installed before ours still runs after
// the record is written.
void install_crash_handler(const CrashSinks& sinks);

// Gives the calling thread an alternate signal stack and notes its stack bounds,
// so that even a stack overflow on it is recorded. Every thread the host starts
// calls this first.
void install_crash_stack_for_thread();

}  // namespace velix::platform
