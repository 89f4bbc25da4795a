#pragma once

#include <cstdint>

namespace velix::shell {

// A physical coordinate in logical pixels at an integer scale, rounded down:
// -1 at scale 2 is -1, not 0, so a window left of or above the origin lands on
// the pixel it was put on.
constexpr int32_t physical_to_logical(int64_t physical, int scale) {
  if (scale <= 1) return static_cast<int32_t>(physical);
  const int64_t q = physical / scale;
  return static_cast<int32_t>(physical % scale < 0 ? q - 1 : q);
}

}  // namespace velix::shell
