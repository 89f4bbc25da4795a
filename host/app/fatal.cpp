/*
 * Turns an unrecoverable error into a written record and then aborts. The terminate handler and
 * direct callers meet in fatal_error, which captures the stack, builds the text, and writes it to
 * the crash file, stderr and the trace file in that order. The paths come from static arrays
 * filled by install_fatal_error_hook; until that has run, the default file names are used. An
 * atomic flag lets only the first failure through.
 */
#include "app/fatal.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "common/trace.h"

namespace velix {

namespace {

// The hook's own copies of the paths; plain arrays so they outlive static
// destruction at exit.
std::array<char, 4096> g_hook_trace_path{};
std::array<char, 4096> g_hook_crash_path{};
std::atomic<bool> g_entered{false};

// Falls back when the value is empty or leaves no room for the terminator: with 4096 bytes, 4095
// characters fit and 4096 do not. The fallback's own length is not checked, so it must be short.
void copy_path(std::array<char, 4096>& cell, std::string_view value, const char* fallback) {
  if (value.empty() || value.size() >= cell.size()) value = fallback;
  std::memcpy(cell.data(), value.data(), value.size());
  cell[value.size()] = '\0';
}

const char* hook_path(const std::array<char, 4096>& cell, const char* fallback) {
  return cell[0] != '\0' ? cell.data() : fallback;
}

// "…/host/app/setup.cpp:12" → "host/app/setup.cpp:12": the build directory is
// nobody's business.
std::string_view source_relative(std::string_view where) {
  auto at = where.rfind("/host/");
  return at == std::string_view::npos ? where : where.substr(at + 1);
}

// "bin(_ZN5velix3fooEv+0x1d) [0x…]" → "bin(velix::foo()+0x1d) [0x…]".
std::string demangled(const char* symbol) {
  std::string frame = symbol;
  auto open = frame.find('(');
  auto plus = frame.find('+', open);
  // There is no name to demangle in a frame such as "bin(+0x1d)", where the plus follows the
  // bracket directly.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
  std::string mangled = frame.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return frame;
  return frame.substr(0, open + 1) + name.get() + frame.substr(plus);
}

std::vector<std::string> capture_backtrace() {
  std::array<void*, 64> addresses{};
  int count = backtrace(addresses.data(), static_cast<int>(addresses.size()));
  std::vector<std::string> frames;
  // backtrace_symbols returns one allocation that holds the strings too, so only the array is
  // freed. It is null when memory runs out, and the raw addresses are printed instead.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses.data(), count),
                                                       &std::free);
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i) {
    std::string frame = "#" + std::to_string(i - 1) + " ";
    if (symbols) {
      frame += demangled(symbols.get()[i]);
    } else {
      std::array<char, 32> hex{};
      std::snprintf(hex.data(), hex.size(), "%p", addresses[static_cast<size_t>(i)]);
      frame += hex.data();
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

void write_stderr(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from what was taken; an error ends
    // it and leaves the rest unwritten.
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void on_terminate() {
  std::string message = "terminate called without an active exception";
  // Rethrowing gives access to the exception's type and text. The pointer is null when
  // std::terminate was called with nothing in flight, for example by destroying a joinable
  // std::thread.
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = std::string("uncaught exception: ") + e.what();
    } catch (...) {
      message = "uncaught exception of unknown type";
    }
  }
  fatal_error("std::terminate", message);
}

}  // namespace

std::string fatal_error_record(std::string_view where, std::string_view message,
                               const std::vector<std::string>& frames) {
  std::string record = "VELIX PANIC (c++ host)\npanicked at ";
  record += source_relative(where);
  record += ":\n";
  record += message;
  if (record.back() != '\n') record += '\n';
  record += "--- backtrace ---\n";
  for (const auto& frame : frames) {
    record += frame;
    record += '\n';
  }
  record += "=================\n";
  return record;
}

void install_fatal_error_hook(std::string_view trace_path, std::string_view crash_path) {
  copy_path(g_hook_trace_path, trace_path, kTraceLogName);
  copy_path(g_hook_crash_path, crash_path, kCrashLogName);
  // Set after both copies, so the handler finds the paths filled in.
  std::set_terminate(on_terminate);
}

void fatal_error(std::string_view where, std::string_view message) {
  // A failure while the record is being written must not loop.
  if (g_entered.exchange(true)) std::abort();
  const std::string record = fatal_error_record(where, message, capture_backtrace());
  replace_file(hook_path(g_hook_crash_path, kCrashLogName), record.data(), record.size());
  write_stderr(record + "\n");
  append_file(hook_path(g_hook_trace_path, kTraceLogName), record.data(), record.size());
  std::abort();
}

}  // namespace velix
