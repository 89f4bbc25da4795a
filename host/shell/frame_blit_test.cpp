#include "shell/frame_blit.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace velix::shell {
namespace {

// The pixel at (x, y), clear where its tile is not held.
uint32_t at(const TiledPicture& p, int x, int y) {
  constexpr int kTile = TiledPicture::kTile;
  const uint32_t* tile = p.tile(x / kTile, y / kTile);
  return tile ? tile[(y % kTile) * kTile + (x % kTile)] : 0;
}

// A rectangle of one straight-alpha RGBA colour.
std::vector<uint8_t> filled(FrameRect r, std::array<uint8_t, 4> rgba) {
  std::vector<uint8_t> out;
  for (int i = 0; i < r.width * r.height; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

TEST(TiledPicture, ReplacesTheRectangleWithPremultipliedPixels) {
  TiledPicture p;
  p.reset(4, 3);
  // Ink everywhere, as an earlier frame left it.
  ASSERT_TRUE(p.put({0, 0, 4, 3}, filled({0, 0, 4, 3}, {0, 255, 0, 255})));
  const std::vector<uint8_t> rgba = {
      255, 0,   0,   255,  // opaque red
      0,   0,   0,   0,    // transparent: erases what was there
      0,   255, 128, 128,  // half-covered green-cyan
      10,  20,  30,  1,    // the faintest glow keeps its alpha
  };
  ASSERT_TRUE(p.put({1, 1, 2, 2}, rgba));
  EXPECT_EQ(at(p, 1, 1), 0xffff0000u);
  EXPECT_EQ(at(p, 2, 1), 0x00000000u);
  EXPECT_EQ(at(p, 1, 2), 0x80008040u);
  EXPECT_EQ(at(p, 2, 2), 0x01000000u);
  // Outside the rectangle nothing changes.
  EXPECT_EQ(at(p, 0, 0), 0xff00ff00u);
  EXPECT_EQ(at(p, 3, 2), 0xff00ff00u);
  EXPECT_EQ(at(p, 3, 1), 0xff00ff00u);
}

TEST(TiledPicture, HoldsOnlyTheTilesThatHoldInk) {
  constexpr int kTile = TiledPicture::kTile;
  TiledPicture p;
  p.reset(1920, 1080);  // 30 x 17 tiles, the last row cut by the edge
  EXPECT_EQ(p.columns(), 30);
  EXPECT_EQ(p.rows(), 17);
  EXPECT_EQ(p.tiles_held(), 0u);

  // A clear rectangle takes nothing, wherever it lies.
  const FrameRect all{0, 0, 1920, 1080};
  ASSERT_TRUE(p.put(all, filled(all, {9, 9, 9, 0})));
  EXPECT_EQ(p.tiles_held(), 0u);

  // A dot across a corner where four tiles meet holds those four, drawn at
  // their own offsets; the bottom edge's cut tile holds its pixel too.
  const FrameRect dot{kTile - 1, kTile - 1, 2, 2};
  ASSERT_TRUE(p.put(dot, filled(dot, {255, 255, 255, 255})));
  const FrameRect edge{1919, 1079, 1, 1};
  ASSERT_TRUE(p.put(edge, filled(edge, {0, 0, 255, 255})));
  EXPECT_EQ(p.tiles_held(), 5u);
  for (const auto [x, y] : {std::pair{kTile - 1, kTile - 1}, std::pair{kTile, kTile - 1},
                            std::pair{kTile - 1, kTile}, std::pair{kTile, kTile}}) {
    EXPECT_EQ(at(p, x, y), 0xffffffffu) << x << "," << y;
  }
  EXPECT_EQ(at(p, kTile - 2, kTile - 1), 0u);
  EXPECT_EQ(at(p, kTile + 1, kTile), 0u);
  EXPECT_EQ(at(p, 1919, 1079), 0xff0000ffu);

  // Erasing part of a tile keeps it while ink remains on it; erasing the
  // last ink lets it go.
  const FrameRect half{kTile - 1, kTile - 1, 1, 2};
  ASSERT_TRUE(p.put(half, filled(half, {0, 0, 0, 0})));
  EXPECT_EQ(p.tiles_held(), 3u);
  EXPECT_EQ(at(p, kTile, kTile), 0xffffffffu);
  ASSERT_TRUE(p.put(all, filled(all, {0, 0, 0, 0})));
  EXPECT_EQ(p.tiles_held(), 0u);

  // A new size starts clear.
  ASSERT_TRUE(p.put(dot, filled(dot, {255, 255, 255, 255})));
  p.reset(1280, 720);
  EXPECT_EQ(p.tiles_held(), 0u);
  EXPECT_EQ(p.tile(0, 0), nullptr);
  EXPECT_EQ(p.tile(1, 1), nullptr);
}

TEST(TiledPicture, RefusesWhatDoesNotFitAndWritesNothing) {
  struct Case {
    FrameRect rect;
    size_t bytes;
    const char* error;
  };
  const Case cases[] = {
      {{0, 0, 0, 2}, 0, "frame rectangle is empty"},
      {{0, 0, 2, -1}, 0, "frame rectangle is empty"},
      {{-1, 0, 1, 1}, 4, "frame rectangle lies outside the window"},
      {{3, 0, 2, 1}, 8, "frame rectangle lies outside the window"},
      {{0, 2, 1, 2}, 8, "frame rectangle lies outside the window"},
      {{2147483647, 0, 1, 1}, 4, "frame rectangle lies outside the window"},
      {{0, 0, 2, 2}, 15, "frame holds 15 bytes, not 16"},
      {{0, 0, 2, 2}, 20, "frame holds 20 bytes, not 16"},
  };
  for (const Case& c : cases) {
    TiledPicture p;
    p.reset(4, 3);
    ASSERT_TRUE(p.put({0, 0, 4, 3}, filled({0, 0, 4, 3}, {0, 255, 0, 255})));
    const std::vector<uint8_t> rgba(c.bytes, 255);
    const Status s = p.put(c.rect, rgba);
    ASSERT_FALSE(s) << c.error;
    EXPECT_EQ(s.error(), c.error);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(at(p, x, y), 0xff00ff00u);
    }
  }
  // A picture of no size takes nothing.
  TiledPicture empty;
  empty.reset(0, 0);
  EXPECT_FALSE(empty.put({0, 0, 1, 1}, std::vector<uint8_t>(4, 255)));
}

TEST(BytesFromUserDefined, TakesEveryByteBackAndRefusesOtherText) {
  // U+F780 is EF 9E 80, U+F7BF is EF 9E BF, U+F7C0 is EF 9F 80, U+F7FF is EF 9F BF.
  const std::string text =
      std::string("A\0", 2) + "\x7f\xef\x9e\x80\xef\x9e\xbf\xef\x9f\x80\xef\x9f\xbf";
  const auto bytes = bytes_from_user_defined(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<uint8_t>{0x41, 0x00, 0x7f, 0x80, 0xbf, 0xc0, 0xff}));
  for (const char* bad : {"\xc3\xa9", "\xef\x9d\xbf", "\xef\xa0\x80", "\xef\x9e", "\xef\x9e\x41",
                          "\xf0\x9f\x98\x80"}) {
    EXPECT_FALSE(bytes_from_user_defined(bad)) << bad;
  }
}

}  // namespace
}  // namespace velix::shell
