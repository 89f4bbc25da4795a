#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace velix::shell {

// A rectangle of a window's picture in backing-store pixels.
struct FrameRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A picture the host puts on a transparent window itself: 32-bit pixels,
// premultiplied alpha in the native byte order (cairo's ARGB32).
struct FrameTarget {
  uint8_t* data = nullptr;
  int stride = 0;  // bytes per row
  int width = 0;
  int height = 0;
};

// Writes `rgba` (a page canvas's pixels: RGBA bytes, straight alpha, row after
// row) over `rect` of `target`, replacing what was there. The rectangle must
// lie inside the target and `rgba` hold exactly its pixels; nothing is
// written otherwise.
Status blit_frame(FrameTarget target, FrameRect rect, std::span<const uint8_t> rgba);

// A page hands its pixels over as text: each byte as one character, in the
// "x-user-defined" encoding (below 0x80 the byte itself, from 0x80 the
// character U+F780 + (byte - 0x80)). Takes that text as UTF-8 back to the
// bytes; nullopt for any other character.
std::optional<std::vector<uint8_t>> bytes_from_user_defined(std::string_view utf8);

}  // namespace velix::shell
