/*
 * Turns the kernel's running CPU tick counters and its memory lines into a usage percentage and
 * byte counts. A CPU refresh parses the first line of the stat file, subtracts the sample kept
 * from an earlier refresh and stores the percentage; a memory refresh rereads the meminfo file
 * from the start. The getters do no reading and return stored values, so they give 0 until the
 * matching refresh has succeeded.
 */
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/system_info.h"

namespace velix::platform {

namespace {

struct CpuTimes {
  uint64_t busy = 0;
  uint64_t total = 0;
};

// The aggregate "cpu" line of /proc/stat: user nice system idle iowait irq
// softirq steal (guest time is already counted in user and nice).
bool read_cpu_times(const std::string& path, CpuTimes& out) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return false;
  unsigned long long v[8] = {};
  int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                      &v[4], &v[5], &v[6], &v[7]);
  std::fclose(f);
  // Idle is the fourth field, so fewer than four leave nothing to compute; the later fields may be
  // absent and then add nothing.
  if (n < 4) return false;
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) total += v[i];
  // Waiting for I/O counts as idle: user 130, system 120, idle 840 and iowait 10 give total 1100,
  // idle 850 and busy 250.
  const uint64_t idle = v[3] + (n > 4 ? v[4] : 0);
  out.total = total;
  out.busy = total - idle;
  return true;
}

class ProcSystemInfoReader final : public SystemInfoReader {
 public:
  ProcSystemInfoReader(std::string stat_path, std::string meminfo_path)
      : stat_path_(std::move(stat_path)), meminfo_path_(std::move(meminfo_path)) {}

  void refresh_cpu_usage() override {
    CpuTimes now;
    // A failed read keeps both the old usage and the old sample, so the next good read covers the
    // longer span.
    if (!read_cpu_times(stat_path_, now)) return;
    // Counters only grow; a smaller value means a broken read, not negative time.
    if (now.total < previous_.total || now.busy < previous_.busy) {
      // Start over from this sample and keep the last usage; the unsigned subtractions below would
      // otherwise wrap around to huge values.
      previous_ = now;
      return;
    }
    const uint64_t total = now.total - previous_.total;
    const uint64_t busy = now.busy - previous_.busy;
    usage_ =
        total == 0
            ? 0.0f
            : static_cast<float>(static_cast<double>(busy) * 100.0 / static_cast<double>(total));
    previous_ = now;
  }

  void refresh_memory() override {
    // Cleared before the file is opened, so an early return reports 0 instead of stale figures.
    total_ = 0;
    available_ = 0;
    FILE* f = std::fopen(meminfo_path_.c_str(), "re");
    if (f == nullptr) return;
    uint64_t total_kb = 0, available_kb = 0, free_kb = 0;
    bool have_total = false, have_available = false;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
        total_kb = kb;
        have_total = true;
      } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        available_kb = kb;
        have_available = true;
      } else if (std::sscanf(line, "MemFree: %llu kB", &kb) == 1) {
        free_kb = kb;
      }
    }
    std::fclose(f);
    if (!have_total) return;
    total_ = total_kb * 1024;
    // MemFree stands in when there is no MemAvailable line.
    available_ = (have_available ? available_kb : free_kb) * 1024;
  }

  [[nodiscard]] float global_cpu_usage() const override { return usage_; }
  [[nodiscard]] uint64_t total_memory() const override { return total_; }
  [[nodiscard]] uint64_t available_memory() const override { return available_; }

 private:
  std::string stat_path_;
  std::string meminfo_path_;
  // Starts at zero, which makes the first refresh cover the whole time since boot.
  CpuTimes previous_;
  float usage_ = 0.0f;
  uint64_t total_ = 0;
  uint64_t available_ = 0;
};

}  // namespace

std::unique_ptr<SystemInfoReader> make_proc_system_info_reader(std::string stat_path,
                                                               std::string meminfo_path) {
  return std::make_unique<ProcSystemInfoReader>(std::move(stat_path), std::move(meminfo_path));
}

std::unique_ptr<SystemInfoReader> make_system_info_reader() {
  return make_proc_system_info_reader("/proc/stat", "/proc/meminfo");
}

}  // namespace velix::platform
