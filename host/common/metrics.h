#pragma once

// The metrics part of the shared state: the system information reader behind
// its own lock. Only `get_system_metrics` takes the lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/system_info.h"

namespace velix {

// The body's result; its JSON form is in host/messaging/records.h.
struct SystemMetrics {
  float cpu_usage = 0.0f;
  uint64_t memory_used_mb = 0;
  uint64_t memory_total_mb = 0;
  float memory_percent = 0.0f;
};

class Metrics {
 public:
  // This machine's reader, already sampled once for CPU and memory, so the first
  // call reports CPU use over a real interval.
  Metrics();
  explicit Metrics(std::unique_ptr<platform::SystemInfoReader> reader);
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // The body of `get_system_metrics`. A lock poisoned by an earlier failure is
  // recovered with one line on stderr and the reader is used as it was left.
  SystemMetrics sample();

  [[nodiscard]] bool poisoned() const;

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::unique_ptr<platform::SystemInfoReader> reader_;
};

// Computes the record from the reader's figures (bytes and percent).
SystemMetrics system_metrics_from(float cpu_usage, uint64_t total_bytes, uint64_t available_bytes);

}  // namespace velix
