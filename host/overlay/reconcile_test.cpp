/*
 * Tests monitor scaling and ordering, then the reconcile itself, against a fake shell whose
 * monitors, windows and failures are set by hand. Reconcile cases arrange monitors and leftover
 * windows, run it once or more, and compare the surviving labels, each window's place, the
 * collected errors and the trace. Labels follow the sorted monitor order, so the expected
 * positions come from sorting by x, not from the order in which monitors were added. The last
 * cases cover the wrapper's flag and stored layout, and the startup run that writes errors to
 * standard error.
 */
#include "overlay/reconcile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/test_support.h"
#include "roles/roles.h"

namespace velix {
namespace {

using shell::fake::FakeApp;
using shell::fake::Op;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// 1.0004 becomes 1000.4 and rounds down to 1000, while 1.0006 becomes 1000.6 and rounds up to
// 1001. 1e12 goes far past 32 bits and stops at the maximum.
TEST(MonitorScale, RoundsAndClamps) {
  EXPECT_EQ(scale_to_milli(1.0), 1000u);
  EXPECT_EQ(scale_to_milli(1.5), 1500u);
  EXPECT_EQ(scale_to_milli(1.25), 1250u);
  EXPECT_EQ(scale_to_milli(1.0004), 1000u);
  EXPECT_EQ(scale_to_milli(1.0006), 1001u);
  EXPECT_EQ(scale_to_milli(-2.0), 0u);
  EXPECT_EQ(scale_to_milli(1e12), 4294967295u);
}

TEST(MonitorOrder, LeftToRightThenTopToBottomAndStableOnTies) {
  std::vector<MonitorGeometry> monitors = {
      {0, 1080, 1920, 1080, 1000}, {0, 0, 1920, 1080, 1000}, {-1920, 0, 1920, 1080, 1000},
      {0, 0, 1920, 1080, 2000},    {0, 0, 1280, 1024, 1000}, {-5, -10, 800, 600, 1000},
  };
  // x decides first, so -1920 and -5 lead whatever their y. At (0, 0) the width of 1280 comes
  // before 1920, and the monitor at y 1080 goes last. The two that differ only in scale, 1000 and
  // 2000, must not swap.
  sort_monitors(monitors);
  EXPECT_THAT(
      monitors,
      ElementsAre(MonitorGeometry{-1920, 0, 1920, 1080, 1000},
                  MonitorGeometry{-5, -10, 800, 600, 1000}, MonitorGeometry{0, 0, 1280, 1024, 1000},
                  // Ties on all four keep the shell's order.
                  MonitorGeometry{0, 0, 1920, 1080, 1000}, MonitorGeometry{0, 0, 1920, 1080, 2000},
                  MonitorGeometry{0, 1080, 1920, 1080, 1000}));
}

TEST(EnumerateMonitors, EmptyWhenTheShellFails) {
  FakeApp app;
  // There is a monitor to find, so the empty result can only come from the failure.
  app.set_monitors({monitor("A", 0, 0)});
  app.fail_monitors("no screen");
  EXPECT_THAT(enumerate_monitors(app), IsEmpty());
}

TEST(ListOverlayWindows, SortsByLabelBytesAndLeavesOtherWindowsOut) {
  FakeApp app;
  // "overlay-" has no number but counts as an overlay label, so the reconcile can clean it up.
  // "overlay-10" sorts before "overlay-2" because the bytes are compared, not the numbers.
  for (const char* label : {"overlay-2", "main", "overlay", "overlay-10", "overlay-"}) {
    ASSERT_TRUE(app.create_window(window_config(label)));
  }
  std::vector<std::string> labels;
  for (auto& w : list_overlay_windows(app)) labels.push_back(w->label());
  EXPECT_THAT(labels, ElementsAre("overlay", "overlay-", "overlay-10", "overlay-2"));
}

class ReconcileTest : public ::testing::Test {
 protected:
  FakeApp app;
  TraceLines trace;

  // Present in each test of this fixture, to show that the reconcile handles only overlay windows.
  void SetUp() override { ASSERT_TRUE(app.create_window(window_config("main"))); }

  [[nodiscard]] std::vector<std::string> overlay_labels() {
    std::vector<std::string> labels;
    for (auto& w : list_overlay_windows(app)) labels.push_back(w->label());
    return labels;
  }

  // A failed ASSERT leaves only this helper, not the calling test, so the label is printed to tell
  // which window was missing.
  void expect_covers(const std::string& label, int32_t x, int32_t y, uint32_t w, uint32_t h) {
    auto window = app.fake_window(label);
    ASSERT_TRUE(window) << label;
    auto state = window->state();
    EXPECT_EQ(state.position.x, x) << label;
    EXPECT_EQ(state.position.y, y) << label;
    EXPECT_EQ(state.size.width, w) << label;
    EXPECT_EQ(state.size.height, h) << label;
  }
};

TEST_F(ReconcileTest, ThreeMonitorsInAnyEnumerationOrderGetLabelsLeftToRight) {
  std::vector<shell::Monitor> monitors = {monitor("L", -1920, 0), monitor("C", 0, 0),
                                          monitor("R", 1920, 0)};
  // next_permutation reaches all six orders only when it starts from the sorted one, and it needs
  // the same comparison as the sort.
  std::sort(monitors.begin(), monitors.end(), [](auto& a, auto& b) { return a.name < b.name; });
  do {
    // A new shell for each order, so that windows from the previous round cannot hide a wrong
    // label.
    FakeApp fresh;
    fresh.set_monitors(monitors);
    auto outcome = reconcile_overlay_windows(fresh, true);
    EXPECT_THAT(outcome.errors, IsEmpty());
    ASSERT_EQ(outcome.monitors.size(), 3u);
    const std::pair<const char*, int32_t> expected[] = {
        {"overlay", -1920}, {"overlay-1", 0}, {"overlay-2", 1920}};
    for (auto [label, x] : expected) {
      auto window = fresh.fake_window(label);
      ASSERT_TRUE(window) << label;
      EXPECT_EQ(window->state().position.x, x) << label;
      EXPECT_TRUE(window->state().visible) << label;
    }
  } while (std::next_permutation(monitors.begin(), monitors.end(),
                                 [](auto& a, auto& b) { return a.name < b.name; }));
}

TEST_F(ReconcileTest, TracesEveryStepInOrder) {
  app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)});
  // "overlay" already exists and "overlay-1" does not, so one run covers both paths: the first
  // window goes straight to positioning, the second is built before that.
  ASSERT_TRUE(app.create_window(window_config("overlay", false)));
  trace.clear();

  auto outcome = reconcile_overlay_windows(app, true);

  EXPECT_THAT(outcome.errors, IsEmpty());
  auto lines = trace.lines();
  // The lines configure_overlay writes for one window that is being shown; they are the same for
  // an old and a new window.
  auto configure = [](const std::string& label) {
    return std::vector<std::string>{"configure_overlay: enabling " + label,
                                    "configure_overlay: " + label + " set_ignore_cursor_events",
                                    "configure_overlay: " + label + " set_focusable",
                                    "configure_overlay: " + label + " set_always_on_top",
                                    "configure_overlay: " + label + " show",
                                    "configure_overlay: " + label + " schedule_native_topmost",
                                    "configure_overlay: " + label + " done"};
  };
  std::vector<std::string> expected = {
      "reconcile_overlay_windows: enabled=true",
      "reconcile: existing windows: [\"main\", \"overlay\"]",
      "reconcile: positioning overlay",
      "reconcile: sizing overlay",
      "reconcile: configuring overlay",
  };
  for (auto& l : configure("overlay")) expected.push_back(l);
  for (const char* l :
       {"reconcile: creating overlay-1", "build_overlay_window: overlay-1 at 1920x0 size 1920x1080",
        "build_overlay_window: overlay-1 calling .build()",
        "build_overlay_window: overlay-1 .build() succeeded", "reconcile: positioning overlay-1",
        "reconcile: sizing overlay-1", "reconcile: configuring overlay-1"}) {
    expected.emplace_back(l);
  }
  for (auto& l : configure("overlay-1")) expected.push_back(l);
  expected.emplace_back("reconcile_overlay_windows: done, 0 errors");
  // Comparing the whole list also catches extra, missing or swapped lines, which single contains()
  // checks would miss.
  EXPECT_EQ(lines, expected);
}

TEST_F(ReconcileTest, BuildsHiddenTransparentClickThroughPopups) {
  // B lies left of A, so it sorts first and becomes "overlay" although it was added second.
  app.set_monitors({monitor("A", 0, 0), monitor("B", -1920, 0, 1280, 1024, 1.5)});
  auto outcome = reconcile_overlay_windows(app, false);
  ASSERT_THAT(outcome.errors, IsEmpty());
  // The scale of 1.5 is kept in thousandths. It does not change the size: the window is still
  // expected to be 1280 by 1024 below.
  EXPECT_EQ(outcome.monitors[0].scale, 1500u);

  auto requests = app.create_requests();
  ASSERT_EQ(requests.size(), 3u);  // "main" first
  const auto& c = requests[1];
  EXPECT_EQ(c.label, "overlay");
  EXPECT_EQ(c.url, "/overlay.html");
  EXPECT_TRUE(c.transparent);
  EXPECT_FALSE(c.decorations);
  EXPECT_TRUE(c.always_on_top);
  EXPECT_TRUE(c.skip_taskbar);
  EXPECT_FALSE(c.resizable);
  EXPECT_FALSE(c.visible);
  EXPECT_TRUE(c.popup);
  EXPECT_TRUE(c.title.empty());
  EXPECT_EQ(c.x, -1920);
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 1024);
  // Switched off: created, placed in physical pixels and hidden.
  expect_covers("overlay", -1920, 0, 1280, 1024);
  expect_covers("overlay-1", 0, 0, 1920, 1080);
  EXPECT_FALSE(app.fake_window("overlay")->state().visible);
  EXPECT_FALSE(app.fake_window("overlay-1")->state().visible);
}

TEST_F(ReconcileTest, ThreeToTwoToThreeMonitors) {
  // The first run puts "overlay" at 0, "overlay-1" at 1920 and "overlay-2" at 3840.
  app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0), monitor("C", 3840, 0)});
  (void)reconcile_overlay_windows(app, true);
  auto keep = app.fake_window("overlay");

  // B and C move up to the first two places, so "overlay-2" is the label left over, although the
  // monitor that went away was the one under "overlay".
  app.remove_monitor("A");
  trace.clear();
  auto outcome = reconcile_overlay_windows(app, true);
  EXPECT_THAT(outcome.errors, IsEmpty());
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay", "overlay-1"));
  EXPECT_TRUE(trace.contains("reconcile: destroying stale overlay-2"));
  // Labels follow monitor order: "overlay" moved onto what is now the first monitor.
  EXPECT_EQ(app.fake_window("overlay"), keep);
  expect_covers("overlay", 1920, 0, 1920, 1080);
  expect_covers("overlay-1", 3840, 0, 1920, 1080);

  // A sorts first again wherever it is added. The two existing windows shift back to the left, and
  // the new "overlay-2" covers C at 3840.
  app.add_monitor(monitor("A", 0, 0));
  (void)reconcile_overlay_windows(app, true);
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay", "overlay-1", "overlay-2"));
  expect_covers("overlay-2", 3840, 0, 1920, 1080);
  EXPECT_TRUE(app.fake_window("main")->state().position.x == 0);
}

TEST_F(ReconcileTest, StaleLabelsAreDestroyedButMainIsNeverTouched) {
  app.set_monitors({monitor("A", 0, 0)});
  // Neither label belongs to the only monitor, which wants "overlay"; the one without a number
  // must go as well.
  for (const char* label : {"overlay-7", "overlay-"}) {
    ASSERT_TRUE(app.create_window(window_config(label)));
  }
  auto main = app.fake_window("main");
  // Drops the calls made so far, so the check below sees only what the reconcile did to "main".
  main->clear_calls();
  auto outcome = reconcile_overlay_windows(app, true);
  EXPECT_THAT(outcome.errors, IsEmpty());
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay"));
  EXPECT_TRUE(trace.contains("reconcile: destroying stale overlay-"));
  EXPECT_TRUE(trace.contains("reconcile: destroying stale overlay-7"));
  EXPECT_THAT(main->calls(), IsEmpty());
  EXPECT_FALSE(main->state().destroyed);
}

TEST_F(ReconcileTest, NoMonitorsFallsBackToThePrimaryElseTouchesNothing) {
  ASSERT_TRUE(app.create_window(window_config("overlay-7")));
  app.set_monitors({monitor("P", 0, 0, 2560, 1440)});
  // Stays in force for the rest of the test, so the monitor list is empty in each run below and
  // only the primary monitor can supply one.
  app.fail_monitors("enumeration failed");

  // The shell still reports a primary monitor: it gets the one overlay.
  auto outcome = reconcile_overlay_windows(app, true);
  EXPECT_THAT(outcome.monitors, ElementsAre(MonitorGeometry{0, 0, 2560, 1440, 1000}));
  // One monitor from the fallback is enough to turn the cleanup on again, so "overlay-7" is
  // destroyed here.
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay"));
  expect_covers("overlay", 0, 0, 2560, 1440);

  // No primary either: nothing destroyed, created or moved.
  for (bool primary_fails : {false, true}) {
    // Either side will do: the first round creates the window again after the run above destroyed
    // it, and the second may find it still there.
    ASSERT_TRUE(app.create_window(window_config("overlay-7")) || app.fake_window("overlay-7"));
    if (primary_fails) {
      app.fail_primary_monitor("no primary");
    } else {
      // The query succeeds but reports no primary; the other branch makes the query itself fail.
      // Both must lead to the same result.
      app.set_primary(std::nullopt);
    }
    trace.clear();
    auto none = reconcile_overlay_windows(app, true);
    EXPECT_THAT(none.monitors, IsEmpty());
    EXPECT_THAT(none.errors, IsEmpty());
    // "overlay" is left over from the fallback run and must survive too, together with the stale
    // "overlay-7".
    EXPECT_THAT(overlay_labels(), ElementsAre("overlay", "overlay-7"));
    EXPECT_TRUE(trace.contains("reconcile: no monitors detected, skipping stale window cleanup"));
    EXPECT_TRUE(trace.contains("reconcile_overlay_windows: done, 0 errors"));
    EXPECT_FALSE(trace.contains("reconcile: positioning overlay"));
  }
}

TEST_F(ReconcileTest, CreationFailuresReturnedOrRaisedSkipOnlyThatMonitor) {
  app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0), monitor("C", 3840, 0)});
  // Fails one creation, for "overlay-1" only. The middle monitor is chosen to show that the loop
  // goes on to "overlay-2".
  app.fail_create_window("out of memory", "overlay-1", 1);
  auto outcome = reconcile_overlay_windows(app, true);
  EXPECT_THAT(outcome.errors, ElementsAre("failed to create overlay-1: out of memory"));
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay", "overlay-2"));
  EXPECT_TRUE(trace.contains("reconcile_overlay_windows: done, 1 errors"));
  // A returned failure is only handed to the caller; the trace gets nothing but the count.
  EXPECT_FALSE(trace.contains("failed to create"));

  // This time the failure is thrown instead of returned, and must skip only this window in the
  // same way.
  app.fail_create_window("boom", "overlay-1", 1, /*raise=*/true);
  // With C gone, "overlay-2" becomes stale and is destroyed in the same run, which leaves
  // "overlay" alone.
  app.remove_monitor("C");
  trace.clear();
  outcome = reconcile_overlay_windows(app, true);
  EXPECT_THAT(outcome.errors, ElementsAre("reconcile: panic creating overlay-1: Any { .. }"));
  EXPECT_TRUE(trace.contains("reconcile: panic creating overlay-1: Any { .. }"));
  // The text of the exception is not passed on; the fixed wording stands in its place.
  EXPECT_FALSE(trace.contains("boom"));
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay"));

  // The next reconcile tries again.
  outcome = reconcile_overlay_windows(app, true);
  // The single failure is used up, and nothing from the earlier run keeps the label from being
  // created.
  EXPECT_THAT(outcome.errors, IsEmpty());
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay", "overlay-1"));
}

TEST_F(ReconcileTest, RefusedOperationsAreCollectedAndTheRestStillRuns) {
  app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)});
  (void)reconcile_overlay_windows(app, true);
  ASSERT_TRUE(app.create_window(window_config("overlay-5")));
  ASSERT_TRUE(app.create_window(window_config("overlay-6")));
  // Only "overlay-5" refuses; "overlay-6" is destroyed right after it, so one refusal does not end
  // the cleanup.
  app.fake_window("overlay-5")->fail(Op::Destroy, "busy");
  auto first = app.fake_window("overlay");
  first->fail(Op::SetPosition, "no move");
  first->fail(Op::SetSize, "no size");
  first->fail(Op::Show, "no show");
  // Clears what the first reconcile had set, so the flags found true below must come from the
  // second one.
  first->set_state({});  // hidden, off the monitor

  auto outcome = reconcile_overlay_windows(app, true);
  EXPECT_THAT(
      outcome.errors,
      ElementsAre("failed to destroy stale overlay-5: busy", "overlay position failed: no move",
                  "overlay size failed: no size", "overlay show failed: no show"));
  EXPECT_THAT(overlay_labels(), ElementsAre("overlay", "overlay-1", "overlay-5"));
  // These belong to the configure step, which runs even though moving and sizing were refused
  // before it.
  EXPECT_TRUE(first->state().ignore_cursor_events);
  EXPECT_TRUE(first->state().always_on_top);
  expect_covers("overlay-1", 1920, 0, 1920, 1080);
  EXPECT_TRUE(trace.contains("reconcile_overlay_windows: done, 4 errors"));
}

TEST(ReconcileAndStore, RaisesTheFlagAroundTheReconcileAndStoresTheLayout) {
  FakeApp app;
  AppState state;
  app.set_monitors({monitor("A", 0, 0)});
  // A stale window is needed here: its destruction is what calls the handler while the reconcile
  // is still running.
  ASSERT_TRUE(app.create_window(window_config("overlay-9")));
  // Destroying the stale window raises an event from inside the reconcile.
  std::optional<bool> during;
  app.set_window_event_handler(
      [&](shell::App&, shell::WindowEvent&) { during = state.reconciling.load(); });
  auto outcome = reconcile_and_store(app, state, true);
  // The optional tells two failures apart: empty means the handler was not called, false means it
  // ran with the flag down.
  EXPECT_EQ(during, std::optional<bool>(true));
  EXPECT_FALSE(state.reconciling.load());
  EXPECT_EQ(state.overlay.lock()->monitor_layout, outcome.monitors);

  // With the lock poisoned the reconcile still runs and returns both monitors, but the stored
  // layout keeps its single entry.
  poison(state);
  app.add_monitor(monitor("B", 1920, 0));
  outcome = reconcile_and_store(app, state, true);
  EXPECT_EQ(outcome.monitors.size(), 2u);
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 1u);
}

TEST(StartupReconcile, WritesErrorsToStandardErrorOnly) {
  FakeApp app;
  AppState state;
  TraceLines trace;
  app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)});
  app.fail_create_window("no display", "overlay-1");
  ::testing::internal::CaptureStderr();
  run_startup_reconcile(app, state);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The native topmost repair has no X display here and says so on its own line.
  EXPECT_THAT(err, HasSubstr("[overlay] startup: failed to create overlay-1: no display\n"));
  // The startup errors go to standard error and must not be repeated in the trace.
  EXPECT_FALSE(trace.contains("failed to create"));
  EXPECT_EQ(trace.lines().front(), "setup: initial overlay reconcile");
  // The layout lists both monitors even though "overlay-1" could not be created.
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 2u);
  EXPECT_FALSE(state.reconciling.load());
}

}  // namespace
}  // namespace velix
