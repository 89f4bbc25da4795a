/*
 * Checks the rounding of physical coordinates to logical ones from a table of cases.
 */
#include "shell/coordinates.h"

#include <gtest/gtest.h>

namespace velix::shell {
namespace {

TEST(Coordinates, PhysicalToLogicalRoundsDownOnBothSidesOfTheOrigin) {
  struct Case {
    int64_t physical;
    int scale;
    int32_t logical;
  };
  // For -3 at scale 2, division gives -1 with remainder -1, so the result is -2. Scale 0 leaves 7
  // as it is.
  const Case cases[] = {{0, 2, 0},         {1, 2, 0},         {-1, 2, -1},     {-2, 2, -1},
                        {-3, 2, -2},       {-3840, 2, -1920}, {3841, 2, 1920}, {-5, 3, -2},
                        {-1920, 1, -1920}, {7, 0, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(physical_to_logical(c.physical, c.scale), c.logical)
        << c.physical << " at scale " << c.scale;
  }
}

}  // namespace
}  // namespace velix::shell
