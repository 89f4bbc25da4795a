#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The picture the host puts on a transparent window itself, kept in square
// tiles of 32-bit pixels, premultiplied alpha in the native byte order
// (cairo's ARGB32). A full-screen overlay is clear almost everywhere, and a
// tile that holds only clear pixels takes no memory: a whole picture would
// hold megabytes of zeros per monitor.
class TiledPicture {
 public:
  static constexpr int kTile = 64;  // pixels along a tile's side

  // A clear picture of this size; every tile held before is dropped.
  void reset(int width, int height);

  // Writes `rgba` (a page canvas's pixels: RGBA bytes, straight alpha, row
  // after row) over `rect`, replacing what was there. The rectangle must lie
  // inside the picture and `rgba` hold exactly its pixels; nothing is written
  // otherwise. Tiles the rectangle leaves clear are let go.
  Status put(FrameRect rect, std::span<const uint8_t> rgba);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] int rows() const { return rows_; }
  // The tile's kTile * kTile pixels, row after row, or nullptr while it is
  // clear. Pixels beyond the picture's edge stay clear.
  [[nodiscard]] const uint32_t* tile(int column, int row) const;
  [[nodiscard]] size_t tiles_held() const { return held_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  size_t held_ = 0;
  std::vector<std::unique_ptr<uint32_t[]>> tiles_;
};

// A page hands its pixels over as text: each byte as one character, in the
// "x-user-defined" encoding (below 0x80 the byte itself, from 0x80 the
// character U+F780 + (byte - 0x80)). Takes that text as UTF-8 back to the
// bytes; nullopt for any other character.
std::optional<std::vector<uint8_t>> bytes_from_user_defined(std::string_view utf8);

}  // namespace velix::shell
