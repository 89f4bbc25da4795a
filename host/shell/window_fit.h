#pragma once

#include <algorithm>
#include <cstdint>

namespace velix::shell {

// A rectangle in the window system's logical pixels.
struct Area {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Where a resized window goes: its content size and its frame's top-left.
struct Fitted {
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool moved = false;
};

// Fits a window asked to have content of want_width × want_height into the
// work area of its monitor. `frame` is the window's frame now, decorations
// included, and frame_extra the width and height the frame adds around the
// content. A size that fits stays as asked; a larger one shrinks to the area.
// The frame then moves, as little as it must, so that it lies inside the area,
// which keeps the window on the monitor it is on.
constexpr Fitted fit_to_area(int32_t want_width, int32_t want_height, Area frame,
                             int32_t frame_extra_width, int32_t frame_extra_height, Area area) {
  const int32_t extra_w = std::max<int32_t>(0, frame_extra_width);
  const int32_t extra_h = std::max<int32_t>(0, frame_extra_height);
  Fitted f;
  f.width = std::max<int32_t>(1, std::min(want_width, area.width - extra_w));
  f.height = std::max<int32_t>(1, std::min(want_height, area.height - extra_h));
  const auto place = [](int32_t at, int32_t size, int32_t start, int32_t length) {
    const int32_t end = start + length;
    if (at + size > end) at = end - size;
    return std::max(at, start);
  };
  f.x = place(frame.x, f.width + extra_w, area.x, area.width);
  f.y = place(frame.y, f.height + extra_h, area.y, area.height);
  f.moved = f.x != frame.x || f.y != frame.y;
  return f;
}

}  // namespace velix::shell
