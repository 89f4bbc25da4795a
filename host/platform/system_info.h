#pragma once

// The platform's system information reader: whole-machine CPU use since the
// previous refresh and the physical memory figures.

#include <cstdint>
#include <memory>
#include <string>

namespace velix::platform {

class SystemInfoReader {
 public:
  virtual ~SystemInfoReader() = default;
  // Takes a new CPU sample; the usage then covers the time since the previous one.
  virtual void refresh_cpu_usage() = 0;
  virtual void refresh_memory() = 0;
  // Percent of all logical processors, 0 to 100.
  [[nodiscard]] virtual float global_cpu_usage() const = 0;
  // Bytes; both 0 when the system did not answer.
  [[nodiscard]] virtual uint64_t total_memory() const = 0;
  [[nodiscard]] virtual uint64_t available_memory() const = 0;
};

// The reader for this machine.
std::unique_ptr<SystemInfoReader> make_system_info_reader();

// Linux: the reader over the given /proc/stat and /proc/meminfo files.
std::unique_ptr<SystemInfoReader> make_proc_system_info_reader(std::string stat_path,
                                                               std::string meminfo_path);

}  // namespace velix::platform
