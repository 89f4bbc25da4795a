/*
 * Builds the record in one pass into the caller's buffer, after a name lookup that rejects unknown
 * codes before anything is written. The signal handler uses the buffer form directly, and the
 * string form wraps it for ordinary callers.
 */
#include <array>

#include "platform/crash.h"
#include "platform/signal_safe.h"

// The crash record's text, the same on every platform; the signal or exception
// path that fills in the facts is per platform.

namespace velix::platform {

const char* crash_code_name(uint32_t code) {
  switch (code) {
    case kAccessViolation:
      return "ACCESS_VIOLATION";
    case kStackOverflow:
      return "STACK_OVERFLOW";
    case kArrayBoundsExceeded:
      return "ARRAY_BOUNDS_EXCEEDED";
    case kDatatypeMisalignment:
      return "DATATYPE_MISALIGNMENT";
    case kIllegalInstruction:
      return "ILLEGAL_INSTRUCTION";
    case kIntDivideByZero:
      return "INT_DIVIDE_BY_ZERO";
    case kPrivInstruction:
      return "PRIV_INSTRUCTION";
    default:
      return nullptr;
  }
}

namespace {

const char* access_kind_name(AccessKind kind) {
  switch (kind) {
    case AccessKind::Read:
      return "read";
    case AccessKind::Write:
      return "write";
    case AccessKind::Execute:
      return "execute";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so
  // compilers can warn when a new one is not handled.
  return "execute";
}

}  // namespace

size_t format_crash_record(const CrashFacts& facts, char* buffer, size_t capacity) {
  const char* name = crash_code_name(facts.code);
  if (name == nullptr) return 0;
  FixedWriter w(buffer, capacity);
  w.text("VELIX NATIVE CRASH (SEH Exception)\nException: ");
  w.text(name);
  w.text(" (code 0x");
  w.hex(facts.code, 8);
  w.text(")\nAddress:   0x");
  w.hex(facts.address, 16);
  w.text("\nThread ID: ");
  w.decimal(facts.thread_id);
  // The handler fills in the accessed address for every code, so the code, not the field, decides
  // whether it is printed.
  if (facts.code == kAccessViolation) {
    w.text(" (");
    w.text(access_kind_name(facts.access));
    w.text(" address 0x");
    w.hex(facts.accessed_address, 16);
    w.text(")");
  }
  w.text("\n=================\n");
  return w.length();
}

std::string crash_record(const CrashFacts& facts) {
  std::array<char, 512> buffer{};
  // A length of 0 becomes an empty string, which is how callers see an unknown code.
  size_t n = format_crash_record(facts, buffer.data(), buffer.size());
  return {buffer.data(), n};
}

}  // namespace velix::platform
