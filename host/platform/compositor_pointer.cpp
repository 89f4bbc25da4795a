#include "platform/compositor_pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// How far a point lies outside an output, 0 inside it.
int64_t distance(const CompositorOutput& o, int64_t x, int64_t y) {
  const int64_t dx = x < o.x ? o.x - x : (x >= int64_t{o.x} + o.width ? x - o.x - o.width + 1 : 0);
  const int64_t dy =
      y < o.y ? o.y - y : (y >= int64_t{o.y} + o.height ? y - o.y - o.height + 1 : 0);
  return dx + dy;
}

const CompositorOutput& nearest(const std::vector<CompositorOutput>& outputs, int32_t x,
                                int32_t y) {
  const CompositorOutput* best = &outputs.front();
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (const CompositorOutput& o : outputs) {
    const int64_t d = distance(o, x, y);
    if (d < best_distance) {
      best = &o;
      best_distance = d;
    }
  }
  return *best;
}

}  // namespace

HostPoint logical_to_physical(int32_t x, int32_t y, const std::vector<CompositorOutput>& outputs,
                              HostPoint primary) {
  if (outputs.empty()) return HostPoint{x, y};
  const CompositorOutput& on = nearest(outputs, x, y);
  const CompositorOutput* corner = &outputs.front();
  for (const CompositorOutput& o : outputs) {
    if (distance(o, primary.x, primary.y) == 0) {
      corner = &o;
      break;
    }
  }
  // Scales past 16 are no real output's; they are held there.
  const int64_t s = std::clamp(on.scale, 1, 16);
  const int64_t cs = std::clamp(corner->scale, 1, 16);
  return HostPoint{static_cast<int32_t>(x * s - corner->x * cs),
                   static_cast<int32_t>(y * s - corner->y * cs)};
}

}  // namespace velix::platform
