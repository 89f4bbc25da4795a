#include "shell/frame_blit.h"

#include <cstring>
#include <string>

namespace velix::shell {

Status blit_frame(FrameTarget target, FrameRect rect, std::span<const uint8_t> rgba) {
  if (rect.width <= 0 || rect.height <= 0) return fail("frame rectangle is empty");
  if (rect.x < 0 || rect.y < 0 || rect.x > target.width - rect.width ||
      rect.y > target.height - rect.height) {
    return fail("frame rectangle lies outside the window");
  }
  const auto expected = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 4;
  if (rgba.size() != expected) {
    return fail("frame holds " + std::to_string(rgba.size()) + " bytes, not " +
                std::to_string(expected));
  }
  const uint8_t* src = rgba.data();
  // Premultiplied with rounding: c * a / 255.
  const auto mul = [](uint32_t c, uint32_t a) {
    const uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  for (int row = 0; row < rect.height; ++row) {
    auto* out = reinterpret_cast<uint32_t*>(target.data +
                                            static_cast<ptrdiff_t>(rect.y + row) * target.stride) +
                rect.x;
    for (int col = 0; col < rect.width; ++col, src += 4) {
      const uint32_t a = src[3];
      // Most of a frame's rectangle is clear or solid: neither needs a multiply.
      if (a == 0) {
        out[col] = 0;
      } else if (a == 255) {
        out[col] = 0xff000000u | (uint32_t{src[0]} << 16) | (uint32_t{src[1]} << 8) | src[2];
      } else {
        out[col] = (a << 24) | (mul(src[0], a) << 16) | (mul(src[1], a) << 8) | mul(src[2], a);
      }
    }
  }
  return {};
}

std::optional<std::vector<uint8_t>> bytes_from_user_defined(std::string_view utf8) {
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // U+F780..U+F7FF: EF 9E 80..BF and EF 9F 80..BF.
    if (i + 2 >= utf8.size() || b != 0xEF) return std::nullopt;
    const auto b1 = static_cast<uint8_t>(utf8[i + 1]);
    const auto b2 = static_cast<uint8_t>(utf8[i + 2]);
    if ((b1 != 0x9E && b1 != 0x9F) || (b2 & 0xC0) != 0x80) return std::nullopt;
    out.push_back(static_cast<uint8_t>(0x80 + ((b1 - 0x9E) << 6) + (b2 & 0x3F)));
    i += 3;
  }
  return out;
}

}  // namespace velix::shell
