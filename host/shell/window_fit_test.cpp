/*
 * Checks fit_to_area against a table of window and monitor rectangles. One loop feeds each row to
 * the function and compares all five result fields, so a new situation needs only a new row. The
 * rows cover sizes that fit, sizes cut down to the area and frames pushed back inside it.
 */
#include "shell/window_fit.h"

#include <gtest/gtest.h>

namespace velix::shell {
namespace {

struct Size {
  int32_t width, height;
};

// `fitted` lists size before position, the reverse of Area. For example, a frame at y 300 asked
// for height 650 in an area 768 high would end at 950, so it moves up to 768 - 650 = 118 and
// `moved` is true.
struct Case {
  const char* what;
  Size want;
  Area frame;
  Size frame_extra;
  Area area;
  Fitted fitted;
};

// clang-format off
const Case kCases[] = {
    {"fits where it is",
     {960, 650}, {100, 50, 960, 620}, {0, 0}, {0, 0, 1920, 1080}, {960, 650, 100, 50, false}},
    {"1366 x 768 with a panel of 32 below: shorter, at the top",
     {960, 1000}, {203, 0, 960, 650}, {0, 0}, {0, 0, 1366, 736}, {960, 736, 203, 0, false}},
    {"taller than the rest of the area below it: moves up",
     {960, 650}, {0, 300, 960, 400}, {0, 0}, {0, 0, 1366, 768}, {960, 650, 0, 118, true}},
    {"scale 2 on a 1080-line monitor: 540 logical lines",
     {960, 650}, {0, 0, 960, 620}, {0, 0}, {0, 0, 960, 540}, {960, 540, 0, 0, false}},
    {"a second monitor right of the first: stays on it",
     {960, 1000}, {2200, 400, 960, 650}, {0, 0}, {1920, 0, 1366, 768}, {960, 768, 2200, 0, true}},
    {"hanging off the right edge: comes back in",
     {960, 650}, {1200, 10, 960, 650}, {0, 0}, {0, 0, 1920, 1080}, {960, 650, 960, 10, true}},
    {"left of and above the area: comes in",
     {400, 300}, {-50, -20, 400, 300}, {0, 0}, {0, 24, 1920, 1056}, {400, 300, 0, 24, true}},
    {"a frame adds its own size",
     {960, 1000}, {0, 0, 970, 680}, {10, 30}, {0, 0, 1366, 768}, {960, 738, 0, 0, false}},
    {"an area smaller than the frame's border: one pixel",
     {960, 650}, {0, 0, 10, 10}, {20, 20}, {0, 0, 10, 10}, {1, 1, 0, 0, false}},
};
// clang-format on

TEST(WindowFit, KeepsASizeThatFitsAndShrinksOneThatDoesNotIntoTheWorkArea) {
  for (const auto& c : kCases) {
    const Fitted f = fit_to_area(c.want.width, c.want.height, c.frame, c.frame_extra.width,
                                 c.frame_extra.height, c.area);
    // These checks do not stop the loop, and `what` names the failing row.
    EXPECT_EQ(f.width, c.fitted.width) << c.what;
    EXPECT_EQ(f.height, c.fitted.height) << c.what;
    EXPECT_EQ(f.x, c.fitted.x) << c.what;
    EXPECT_EQ(f.y, c.fitted.y) << c.what;
    EXPECT_EQ(f.moved, c.fitted.moved) << c.what;
  }
}

}  // namespace
}  // namespace velix::shell
