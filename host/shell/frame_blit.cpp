/*
 * Keeps a window's picture as sparse tiles of premultiplied pixels and decodes the text form in
 * which a page hands its pixels over. put() checks the rectangle and the byte count before
 * touching anything, then cuts the rectangle along tile borders and converts each piece in place.
 * A tile is allocated when the first non-clear pixel lands on it and released once it is wholly
 * clear, with held_ following both. reset() has to set a size first, because an empty picture
 * refuses every rectangle.
 */
#include "shell/frame_blit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace velix::shell {

namespace {

// 64 * 64 = 4096 pixels, so a held tile costs 16 KiB.
constexpr size_t kTilePixels = size_t{TiledPicture::kTile} * TiledPicture::kTile;

// Premultiplies one row of RGBA pixels into `out`; whether any pixel it wrote
// holds something.
bool convert_row(const uint8_t* src, uint32_t* out, int count) {
  // Premultiplied with rounding: c * a / 255.
  const auto mul = [](uint32_t c, uint32_t a) {
    // Divides by 255 with shifts alone. For c = 200 and a = 128, t is 25728, t >> 8 is 100, and
    // (25728 + 100) >> 8 gives 100, the rounded value of 100.39.
    const uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  uint32_t any = 0;
  for (int col = 0; col < count; ++col, src += 4) {
    const uint32_t a = src[3];
    // Most of a frame's rectangle is clear or solid: neither needs a multiply.
    if (a == 0) {
      // Colour bytes under zero alpha are discarded, so a clear pixel is always the word 0, which
      // tile_is_clear relies on.
      out[col] = 0;
      continue;
    }
    any = 1;
    if (a == 255) {
      out[col] = 0xff000000u | (uint32_t{src[0]} << 16) | (uint32_t{src[1]} << 8) | src[2];
    } else {
      out[col] = (a << 24) | (mul(src[0], a) << 16) | (mul(src[1], a) << 8) | mul(src[2], a);
    }
  }
  return any != 0;
}

bool row_has_ink(const uint8_t* src, int count) {
  for (int col = 0; col < count; ++col, src += 4) {
    if (src[3] != 0) return true;
  }
  return false;
}

bool tile_is_clear(const uint32_t* tile) {
  return std::all_of(tile, tile + kTilePixels, [](uint32_t v) { return v == 0; });
}

}  // namespace

void TiledPicture::reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // Rounds up so a partial tile covers the edge: a width of 100 gives 2 columns, a width of 0
  // gives none.
  columns_ = (width_ + kTile - 1) / kTile;
  rows_ = (height_ + kTile - 1) / kTile;
  // Resizing alone would keep old tiles, whose indices belong to the previous column count.
  tiles_.clear();
  tiles_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
  held_ = 0;
}

const uint32_t* TiledPicture::tile(int column, int row) const {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
  return tiles_[static_cast<size_t>(row) * static_cast<size_t>(columns_) +
                static_cast<size_t>(column)]
      .get();
}

Status TiledPicture::put(FrameRect rect, std::span<const uint8_t> rgba) {
  if (rect.width <= 0 || rect.height <= 0) return fail("frame rectangle is empty");
  // Subtracting from the picture's size avoids the int overflow that rect.x + rect.width could
  // hit. A rectangle wider than the picture makes the right side negative and is refused as well.
  if (rect.x < 0 || rect.y < 0 || rect.x > width_ - rect.width || rect.y > height_ - rect.height) {
    return fail("frame rectangle lies outside the window");
  }
  const auto expected = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 4;
  if (rgba.size() != expected) {
    return fail("frame holds " + std::to_string(rgba.size()) + " bytes, not " +
                std::to_string(expected));
  }
  const size_t src_stride = static_cast<size_t>(rect.width) * 4;
  // The -1 names the last row covered: y = 60 with height 10 spans tile rows 0 and 1, while a
  // rectangle ending exactly at 64 stays in row 0.
  for (int row = rect.y / kTile; row <= (rect.y + rect.height - 1) / kTile; ++row) {
    const int y0 = std::max(rect.y, row * kTile);
    const int y1 = std::min(rect.y + rect.height, (row + 1) * kTile);
    for (int column = rect.x / kTile; column <= (rect.x + rect.width - 1) / kTile; ++column) {
      const int x0 = std::max(rect.x, column * kTile);
      const int x1 = std::min(rect.x + rect.width, (column + 1) * kTile);
      // The source is addressed from the rectangle's own corner, not the picture's, hence the
      // subtraction of rect.x and rect.y.
      const uint8_t* src = rgba.data() + static_cast<size_t>(y0 - rect.y) * src_stride +
                           static_cast<size_t>(x0 - rect.x) * 4;
      auto& tile = tiles_[static_cast<size_t>(row) * static_cast<size_t>(columns_) +
                          static_cast<size_t>(column)];
      if (!tile) {
        // A clear tile stays unheld while nothing is drawn on it.
        bool ink = false;
        for (int y = y0; y < y1 && !ink; ++y)
          ink = row_has_ink(src + static_cast<size_t>(y - y0) * src_stride, x1 - x0);
        if (!ink) continue;
        tile = std::make_unique<uint32_t[]>(kTilePixels);  // zeroed: clear
        ++held_;
      }
      bool ink = false;
      for (int y = y0; y < y1; ++y) {
        uint32_t* out = tile.get() + static_cast<size_t>(y - row * kTile) * kTile +
                        static_cast<size_t>(x0 - column * kTile);
        // The conversion stands left of || so that it runs for every row; the other way round,
        // rows after the first ink would never be written.
        ink = convert_row(src + static_cast<size_t>(y - y0) * src_stride, out, x1 - x0) || ink;
      }
      // A clear piece may share its tile with ink outside the rectangle, so the whole tile is
      // scanned before release. The scan is skipped when this write left ink.
      if (!ink && tile_is_clear(tile.get())) {
        tile.reset();
        --held_;
      }
    }
  }
  return {};
}

std::optional<std::vector<uint8_t>> bytes_from_user_defined(std::string_view utf8) {
  std::vector<uint8_t> out;
  // Each character takes one or three bytes and yields one, so the output never outgrows this
  // reservation.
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
    // Second byte 0x9E covers 0x80 to 0xBF and 0x9F covers 0xC0 to 0xFF. EF 9F A9 gives 0x80 +
    // 0x40 + 0x29 = 0xE9.
    out.push_back(static_cast<uint8_t>(0x80 + ((b1 - 0x9E) << 6) + (b2 & 0x3F)));
    i += 3;
  }
  return out;
}

}  // namespace velix::shell
