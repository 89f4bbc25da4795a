#include "messaging/records.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velix {

shell::Json f32_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  // The shortest decimal of the 32-bit value, held as the double nearest to that
  // decimal, so the writer prints those same digits rather than the 32-bit value's
  // full binary expansion (0.1, not 0.10000000149011612).
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, value);
  *end = '\0';
  return std::strtod(buf, nullptr);
}

shell::Json to_json(const SystemMetrics& metrics) {
  shell::Json j = shell::Json::object();
  j["cpu_usage"] = f32_json(metrics.cpu_usage);
  j["memory_used_mb"] = metrics.memory_used_mb;
  j["memory_total_mb"] = metrics.memory_total_mb;
  j["memory_percent"] = f32_json(metrics.memory_percent);
  return j;
}

shell::Json to_json(const MonitorCount& count) {
  shell::Json j = shell::Json::object();
  j["count"] = count.count;
  j["primary_width"] = count.primary_width;
  j["primary_height"] = count.primary_height;
  return j;
}

std::string cursor_payload(int32_t x, int32_t y) {
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, "{\"x\":%d,\"y\":%d}", static_cast<int>(x),
                              static_cast<int>(y));
  return {buf, static_cast<size_t>(n)};
}

}  // namespace velix
