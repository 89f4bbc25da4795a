#include "shell/frame_blit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velix::shell {
namespace {

struct Picture {
  std::vector<uint32_t> px;
  int width;
  int height;
  Picture(int w, int h, uint32_t fill)
      : px(static_cast<size_t>(w * h), fill), width(w), height(h) {}
  FrameTarget target() { return {reinterpret_cast<uint8_t*>(px.data()), width * 4, width, height}; }
  [[nodiscard]] uint32_t at(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

TEST(BlitFrame, ReplacesTheRectangleWithPremultipliedPixels) {
  // Ink everywhere, as an earlier frame left it.
  Picture p(4, 3, 0xff00ff00);
  const std::vector<uint8_t> rgba = {
      255, 0,   0,   255,  // opaque red
      0,   0,   0,   0,    // transparent: erases what was there
      0,   255, 128, 128,  // half-covered green-cyan
      10,  20,  30,  1,    // the faintest glow keeps its alpha
  };
  ASSERT_TRUE(blit_frame(p.target(), {1, 1, 2, 2}, rgba));
  EXPECT_EQ(p.at(1, 1), 0xffff0000u);
  EXPECT_EQ(p.at(2, 1), 0x00000000u);
  EXPECT_EQ(p.at(1, 2), 0x80008040u);
  EXPECT_EQ(p.at(2, 2), 0x01000000u);
  // Outside the rectangle nothing changes.
  EXPECT_EQ(p.at(0, 0), 0xff00ff00u);
  EXPECT_EQ(p.at(3, 2), 0xff00ff00u);
  EXPECT_EQ(p.at(3, 1), 0xff00ff00u);
}

TEST(BlitFrame, RefusesWhatDoesNotFitAndWritesNothing) {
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
    Picture p(4, 3, 0xff00ff00);
    const std::vector<uint8_t> rgba(c.bytes, 0);
    const Status s = blit_frame(p.target(), c.rect, rgba);
    ASSERT_FALSE(s) << c.error;
    EXPECT_EQ(s.error(), c.error);
    for (uint32_t v : p.px) EXPECT_EQ(v, 0xff00ff00u);
  }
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
