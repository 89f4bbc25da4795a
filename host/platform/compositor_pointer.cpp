#include "platform/compositor_pointer.h"

#include <cmath>

namespace velix::platform {

namespace {

// Far beyond any desktop: a position or size past it is no real one.
constexpr int32_t kMaxExtent = 1 << 20;

}  // namespace

PointerCallVerdict check_pointer_call(const PointerCall& call, std::string_view compositor) {
  if (compositor.empty() || call.sender != compositor) return PointerCallVerdict::WrongSender;
  if (call.interface != kPointerInterface || call.member != kPointerMethod ||
      call.signature != kPointerSignature) {
    return PointerCallVerdict::Malformed;
  }
  if (call.width <= 0 || call.height <= 0 || call.width > kMaxExtent || call.height > kMaxExtent ||
      call.x < -kMaxExtent || call.x > kMaxExtent || call.y < -kMaxExtent || call.y > kMaxExtent) {
    return PointerCallVerdict::Malformed;
  }
  return PointerCallVerdict::Accepted;
}

HostPoint compositor_to_host(int32_t x, int32_t y, int32_t desktop_w, int32_t desktop_h,
                             int32_t root_w, int32_t root_h, HostPoint origin) {
  // Logical and root pixels differ by one factor per axis, the same for the
  // whole desktop; a root size not yet known counts as the logical one.
  const double sx = root_w > 0 ? static_cast<double>(root_w) / desktop_w : 1.0;
  const double sy = root_h > 0 ? static_cast<double>(root_h) / desktop_h : 1.0;
  return HostPoint{static_cast<int32_t>(std::lround(x * sx)) - origin.x,
                   static_cast<int32_t>(std::lround(y * sy)) - origin.y};
}

}  // namespace velix::platform
