#include "common/trace.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/signal_safe.h"

namespace velix {

namespace {

// Write-once cells readable from any thread and from a signal handler: plain
// character arrays (no destructor runs at exit) published by an atomic flag.
struct PathCell {
  std::array<char, 4096> path{};
  std::atomic<bool> ready{false};

  void set(std::string_view value) {
    if (value.empty() || value.size() >= path.size()) return;
    std::memcpy(path.data(), value.data(), value.size());
    path[value.size()] = '\0';
    ready.store(true, std::memory_order_release);
  }
  [[nodiscard]] const char* get(const char* fallback) const {
    return ready.load(std::memory_order_acquire) ? path.data() : fallback;
  }
};

PathCell g_trace_path;
PathCell g_crash_path;
std::atomic<bool> g_paths_claimed{false};

// Opening flags shared by every log write. O_NOFOLLOW: the logs live in a
// shared temporary directory, where a planted link must not redirect them.
constexpr int kLogFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
constexpr mode_t kLogMode = 0644;

// "[<seconds>.<ms>s] " into `out`; returns its length. No allocation.
size_t format_stamp(std::chrono::system_clock::time_point when, char* out, size_t capacity) {
  using namespace std::chrono;
  int64_t ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  if (ms < 0) ms = 0;
  platform::FixedWriter w(out, capacity);
  w.put('[');
  w.decimal(static_cast<uint64_t>(ms / 1000));
  w.put('.');
  w.decimal(static_cast<uint64_t>(ms % 1000), 3);
  w.text("s] ");
  return w.length();
}

}  // namespace

void set_log_paths(std::string_view trace_path, std::string_view crash_path) {
  if (g_paths_claimed.exchange(true)) return;
  g_trace_path.set(trace_path);
  g_crash_path.set(crash_path);
}

const char* trace_log_path() { return g_trace_path.get(kTraceLogName); }
const char* crash_log_path() { return g_crash_path.get(kCrashLogName); }

std::string format_trace_line(std::chrono::system_clock::time_point when,
                              std::string_view message) {
  std::array<char, 40> stamp{};
  size_t n = format_stamp(when, stamp.data(), stamp.size());
  std::string line(stamp.data(), n);
  line.append(message);
  line.push_back('\n');
  return line;
}

void trace(std::string_view message) {
  std::array<char, 40> stamp{};
  size_t n = format_stamp(std::chrono::system_clock::now(), stamp.data(), stamp.size());
  int fd = open(trace_log_path(), kLogFlags | O_APPEND, kLogMode);
  if (fd < 0) return;
  // One write for the whole line, so lines of different threads never mix.
  std::array<iovec, 3> parts = {{
      {stamp.data(), n},
      {const_cast<char*>(message.data()), message.size()},
      {const_cast<char*>("\n"), 1},
  }};
  // A short write (disk full) loses the rest of the line, as any failure does.
  (void)writev(fd, parts.data(), static_cast<int>(parts.size()));
  close(fd);
}

void empty_trace_log() {
  int fd = open(trace_log_path(), kLogFlags | O_TRUNC, kLogMode);
  if (fd >= 0) close(fd);
}

void replace_file(const char* path, const char* text, size_t length) {
  int fd = open(path, kLogFlags | O_TRUNC, kLogMode);
  if (fd < 0) return;
  platform::write_all(fd, text, length);
  close(fd);
}

void append_file(const char* path, const char* text, size_t length) {
  int fd = open(path, kLogFlags | O_APPEND, kLogMode);
  if (fd < 0) return;
  platform::write_all(fd, text, length);
  close(fd);
}

}  // namespace velix
