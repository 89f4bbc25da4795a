/*
 * Runs the call check and the two coordinate conversions on plain values, so no bus, display or
 * compositor is needed. Each test walks a table of cases and streams the case's text into the
 * failure message, which is what tells a broken row from its neighbours. The first table starts
 * from one good call and spoils it, while the other two give the inputs and the expected point as
 * numbers and compare the axes separately.
 */
#include "platform/compositor_pointer.h"

#include <gtest/gtest.h>

#include <vector>

namespace velix::platform {
namespace {

// Compared only as a whole string, so a longer name such as ":1.01" must not match it.
constexpr std::string_view kKWin = ":1.0";

// The baseline passes every check, so a refusal in a case comes from what that case changed. Its
// string views point at constants and stay valid after the return.
PointerCall good_call() {
  return PointerCall{.sender = kKWin,
                     .interface = kPointerInterface,
                     .member = kPointerMethod,
                     .signature = kPointerSignature,
                     .x = 640,
                     .y = 360,
                     .width = 1280,
                     .height = 720};
}

TEST(CompositorPointerTest, OnlyAWellFormedMoveFromTheCompositorIsAccepted) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture anything; each works only on
    // the call it is handed.
    void (*change)(PointerCall&);
    std::string_view compositor;
    PointerCallVerdict verdict;
  };
  const Case cases[] = {
      {"the compositor's move", [](PointerCall&) {}, kKWin, PointerCallVerdict::Accepted},
      {"a point left of and above the desktop",
       [](PointerCall& c) {
         // Negative positions are valid because the limit is symmetric: -1920 is well inside
         // ±1048576. Only width and height have to be positive.
         c.x = -1920;
         c.y = -10;
       },
       kKWin, PointerCallVerdict::Accepted},
      {"another client", [](PointerCall& c) { c.sender = ":1.7"; }, kKWin,
       PointerCallVerdict::WrongSender},
      {"another client calling with a bad body",
       [](PointerCall& c) {
         // Sender and signature are both wrong here, and the sender must win: it is checked first,
         // so a stranger's bad call counts as refused, not as malformed.
         c.sender = ":1.7";
         c.signature = "(s)";
       },
       kKWin, PointerCallVerdict::WrongSender},
      {"a compositor not known yet", [](PointerCall&) {}, "", PointerCallVerdict::WrongSender},
      {"a client whose name starts like the compositor's",
       [](PointerCall& c) { c.sender = ":1.01"; }, kKWin, PointerCallVerdict::WrongSender},
      {"another method", [](PointerCall& c) { c.member = "Quit"; }, kKWin,
       PointerCallVerdict::Malformed},
      {"another interface", [](PointerCall& c) { c.interface = "org.freedesktop.DBus.Properties"; },
       kKWin, PointerCallVerdict::Malformed},
      {"doubles instead of integers", [](PointerCall& c) { c.signature = "(dddd)"; }, kKWin,
       PointerCallVerdict::Malformed},
      {"two arguments only", [](PointerCall& c) { c.signature = "(ii)"; }, kKWin,
       PointerCallVerdict::Malformed},
      {"a desktop of width 0", [](PointerCall& c) { c.width = 0; }, kKWin,
       PointerCallVerdict::Malformed},
      {"a negative desktop height", [](PointerCall& c) { c.height = -720; }, kKWin,
       PointerCallVerdict::Malformed},
      {"a position far off any desktop", [](PointerCall& c) { c.x = INT32_MAX; }, kKWin,
       PointerCallVerdict::Malformed},
      {"a position far above any desktop", [](PointerCall& c) { c.y = INT32_MIN; }, kKWin,
       PointerCallVerdict::Malformed},
      {"a desktop larger than any", [](PointerCall& c) { c.height = INT32_MAX; }, kKWin,
       PointerCallVerdict::Malformed},
  };
  for (const Case& c : cases) {
    // A fresh call for each row keeps one row's change from leaking into the next.
    PointerCall call = good_call();
    c.change(call);
    EXPECT_EQ(check_pointer_call(call, c.compositor), c.verdict) << c.what;
  }
}

TEST(CompositorPointerTest, LogicalPositionsBecomeRootPixelsFromThePrimaryMonitor) {
  struct Case {
    const char* what;
    int32_t x, y, desktop_w, desktop_h, root_w, root_h;
    HostPoint origin;
    HostPoint expected;
  };
  // The position is scaled first and the origin, already in root pixels, is subtracted afterwards.
  // With the primary at the right and scale 2, the factor is 5120 / 2560 = 2, so x is 1279 * 2 -
  // 2560 = -2 and y is 719 * 2 - 0 = 1438. A negative result is a point left of the primary
  // monitor. A root size of 0 gives a factor of 1.
  const Case cases[] = {
      {"one monitor, XWayland at the logical size",
       300,
       200,
       1280,
       720,
       1280,
       720,
       {0, 0},
       {300, 200}},
      {"XWayland rendering at scale 2", 300, 200, 1280, 720, 2560, 1440, {0, 0}, {600, 400}},
      {"primary monitor right of another", 100, 50, 2560, 720, 2560, 720, {1280, 0}, {-1180, 50}},
      {"scale 2 with the primary at the right",
       1279,
       719,
       2560,
       720,
       5120,
       1440,
       {2560, 0},
       {-2, 1438}},
      {"root size not known yet", 300, 200, 1280, 720, 0, 0, {0, 0}, {300, 200}},
  };
  for (const Case& c : cases) {
    const HostPoint got =
        compositor_to_host(c.x, c.y, c.desktop_w, c.desktop_h, c.root_w, c.root_h, c.origin);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
  }
}

TEST(LogicalToPhysical, EachOutputCountsAtItsOwnScale) {
  struct Case {
    const char* what;
    int32_t x, y;
    std::vector<CompositorOutput> outputs;
    // A point to be looked up among the outputs, not an index; {5000, 0} lies in none of them and
    // so selects the first in the list.
    HostPoint primary;
    HostPoint expected;
  };
  const CompositorOutput left1{0, 0, 1280, 720, 1};
  const CompositorOutput right1{1280, 0, 1280, 720, 1};
  const CompositorOutput one2{0, 0, 1280, 720, 2};
  const CompositorOutput right2{1280, 0, 1280, 720, 2};
  // The point takes the scale of its own output and the origin that of the primary. For (100, 50)
  // on left1 with right2 as primary, x is 100 * 1 - 1280 * 2 = -2460. Past the last output, (2600,
  // 800) is 41 + 81 away from right2 but 1321 + 81 from one2, so right2's scale 2 applies.
  const Case cases[] = {
      {"one output at scale 2", 640, 360, {one2}, {0, 0}, {1280, 720}},
      {"its last logical pixel", 1279, 719, {one2}, {0, 0}, {2558, 1438}},
      {"two outputs at scale 1", 1680, 300, {left1, right1}, {0, 0}, {1680, 300}},
      {"two outputs at scale 2", 1680, 300, {one2, right2}, {0, 0}, {3360, 600}},
      {"a scale-2 output right of a scale-1 one", 1680, 300, {left1, right2}, {0, 0}, {3360, 600}},
      {"on the scale-1 output beside a scale-2 one", 700, 300, {left1, right2}, {0, 0}, {700, 300}},
      {"the primary is the right one", 100, 50, {left1, right2}, {1280, 0}, {-2460, 50}},
      {"the primary is the right one, at scale 2", 1300, 50, {left1, right2}, {1280, 0}, {40, 100}},
      {"no output holds the primary's corner: the first is primary",
       100,
       50,
       {right2, left1},
       {5000, 0},
       {-2460, 50}},
      {"past the last output: its scale", 2600, 800, {one2, right2}, {0, 0}, {5200, 1600}},
      {"left of every output: the nearest one's scale", -10, 10, {one2, right1}, {0, 0}, {-20, 20}},
      {"no outputs known", 300, 200, {}, {0, 0}, {300, 200}},
      {"a scale of 0 counts as 1", 300, 200, {{0, 0, 1280, 720, 0}}, {0, 0}, {300, 200}},
  };
  for (const Case& c : cases) {
    const HostPoint got = logical_to_physical(c.x, c.y, c.outputs, c.primary);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
  }
}

}  // namespace
}  // namespace velix::platform
