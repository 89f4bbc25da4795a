/*
 * Turns raw system readings into the metrics record, refreshing and reading under one lock so that
 * concurrent callers cannot mix their figures. A failed sample marks the state for good, yet later
 * samples still go on.
 */
#include "common/metrics.h"

#include <cstdio>
#include <utility>

namespace velix {

namespace {
constexpr uint64_t kMiB = 1048576;
}

Metrics::Metrics() : reader_(platform::make_system_info_reader()) {
  reader_->refresh_cpu_usage();
  reader_->refresh_memory();
}

// Does no first refresh, unlike the default constructor; `reader` must not be null, since sample()
// dereferences it unchecked.
Metrics::Metrics(std::unique_ptr<platform::SystemInfoReader> reader) : reader_(std::move(reader)) {}

bool Metrics::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

SystemMetrics system_metrics_from(float cpu_usage, uint64_t total_bytes, uint64_t available_bytes) {
  // Available above total would be a broken reading; never let "used" wrap around.
  const uint64_t used = available_bytes < total_bytes ? total_bytes - available_bytes : 0;
  SystemMetrics m;
  m.cpu_usage = cpu_usage;
  m.memory_used_mb = used / kMiB;
  m.memory_total_mb = total_bytes / kMiB;
  // Worked out from bytes, not the rounded megabytes, so small totals keep their percentage; a
  // zero total would otherwise divide by zero.
  m.memory_percent =
      total_bytes == 0 ? 0.0f : static_cast<float>(used) / static_cast<float>(total_bytes) * 100.0f;
  return m;
}

SystemMetrics Metrics::sample() {
  std::lock_guard lock(mutex_);
  if (poisoned_) {
    std::fputs("[system] metrics mutex was poisoned, recovering\n", stderr);
  }
  try {
    reader_->refresh_cpu_usage();
    reader_->refresh_memory();
    return system_metrics_from(reader_->global_cpu_usage(), reader_->total_memory(),
                               reader_->available_memory());
  } catch (...) {
    // Set while the lock is still held and never cleared, so each later call prints the line
    // above.
    poisoned_ = true;
    throw;
  }
}

}  // namespace velix
