#pragma once

// The JSON form of the records the host sends to the pages. Fields are written
// in a fixed order; 32-bit numbers in their shortest form that reads back as the
// same 32-bit value (12.0, 0.1), and a value that is not finite as null.

#include <cstdint>
#include <string>

#include "common/metrics.h"
#include "shell/shell.h"

namespace velix {

// A 32-bit number as JSON: null when not finite.
shell::Json f32_json(float value);

shell::Json to_json(const SystemMetrics& metrics);

struct MonitorCount {
  uint64_t count = 0;
  uint32_t primary_width = 0;
  uint32_t primary_height = 0;
};
shell::Json to_json(const MonitorCount& count);

// The payload of "cursor-move" and "cursor-click": {"x":…,"y":…}.
std::string cursor_payload(int32_t x, int32_t y);

}  // namespace velix
