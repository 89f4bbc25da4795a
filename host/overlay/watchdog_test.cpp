/*
 * Tests the watchdog in three layers: the check on a background thread, the tick on the main
 * thread and the loop around them. Checks run on a short-lived thread and their ticks wait in the
 * fake app's queue until pumped; other tests call the tick directly with chosen flags. Times are
 * passed in, so the debounce is tested without waiting. Trace lines show what a tick did, and
 * captured standard error shows what it reported.
 */
#include "overlay/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/test_support.h"
#include "overlay/reconcile.h"

namespace velix {
namespace {

using namespace std::chrono_literals;
using shell::fake::FakeApp;
using shell::fake::Op;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WatchdogTest : public ::testing::Test {
 protected:
  FakeApp app;
  AppState state;
  TraceLines trace;
  OverlayWatchdog watchdog;
  MonotonicTime t0 = MonotonicTime{} + 100s;

  void SetUp() override {
    app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)});
    (void)reconcile_and_store(app, state, true);
    // The reconcile above stored the layout and showed both windows, so a check finds nothing to
    // do until a test changes something.
    trace.clear();
  }

  // One check from a background thread, then the main thread runs its tick.
  // Returns whether the tick reconciled.
  bool check_at(MonotonicTime now) {
    // Joined before the pump, so the tick is already queued; the trace is then cleared to leave
    // only the tick's own lines.
    std::thread([&] { watchdog.check(app, state, now); }).join();
    trace.clear();
    app.pump();
    return trace.contains("watchdog: reconciling (monitor changed)");
  }
};

TEST_F(WatchdogTest, QuietWhileNothingChanged) {
  EXPECT_FALSE(check_at(t0));
  // The tick runs even without a change, but finds both windows visible and on top.
  EXPECT_THAT(trace.lines(), ElementsAre("watchdog: tick"));
}

TEST_F(WatchdogTest, UnpluggedMonitorIsReconciledOnce) {
  app.remove_monitor("B");
  EXPECT_TRUE(check_at(t0));
  EXPECT_TRUE(trace.contains("reconcile: destroying stale overlay-1"));
  EXPECT_EQ(app.fake_window("overlay-1"), nullptr);
  // The reconcile stored the single remaining monitor, so the lists are equal again and the
  // debounce is not even consulted.
  EXPECT_FALSE(check_at(t0 + 2s));
  EXPECT_THAT(trace.lines(), ElementsAre("watchdog: tick"));
}

TEST_F(WatchdogTest, ScaleChangeAloneIsAMonitorChange) {
  app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0, 1920, 1080, 1.25)});
  EXPECT_TRUE(check_at(t0));
  // The layout holds the scale in thousandths, 1.25 as 1250, so a change of scale alone makes the
  // lists differ.
  EXPECT_EQ(state.overlay.lock()->monitor_layout[1].scale, 1250u);
}

TEST_F(WatchdogTest, ChangesAreActedOnAtMostOncePerThreeSeconds) {
  app.remove_monitor("B");
  EXPECT_TRUE(check_at(t0));
  app.add_monitor(monitor("B", 1920, 0));
  EXPECT_FALSE(check_at(t0 + 2s));  // 2 s after the last decision: wait
  EXPECT_TRUE(check_at(t0 + 4s));   // 4 s: reconcile
  // The reconcile at 4 s stored both monitors. A check without a difference leaves the time of the
  // last decision alone, so it stays at 4 s for the step below.
  EXPECT_FALSE(check_at(t0 + 6s));  // equal again
  app.remove_monitor("B");
  EXPECT_TRUE(check_at(t0 + 7s));  // exactly 3 s later counts
}

TEST_F(WatchdogTest, PersistentDifferenceReconcilesEverySecondCheck) {
  // Enumeration fails while a primary is reported: the reconcile falls back to
  // it, and the enumerated (empty) list keeps differing from the stored one.
  app.fail_monitors("gone");
  std::vector<bool> reconciled;
  reconciled.reserve(5);
  // The checks fall at 0, 2, 4, 6 and 8 s. Those at 2 and 6 s come only 2 s after a decision, less
  // than the 3 s debounce, so the decisions are at 0, 4 and 8 s.
  for (int i = 0; i < 5; ++i) reconciled.push_back(check_at(t0 + i * 2s));
  EXPECT_THAT(reconciled, ElementsAre(true, false, true, false, true));
}

TEST_F(WatchdogTest, PoisonedStateSkipsTheCheck) {
  poison(state);
  ::testing::internal::CaptureStderr();
  std::thread([&] { watchdog.check(app, state, t0); }).join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[overlay] watchdog could not lock overlay state\n");
  // The check returns before its post, so not even a tick without a reconcile is queued.
  EXPECT_EQ(app.pending_tasks(), 0u);
}

TEST_F(WatchdogTest, RefusedPostIsIgnored) {
  app.shutdown();
  ::testing::internal::CaptureStderr();
  std::thread([&] { watchdog.check(app, state, t0); }).join();
  // The result of the post is discarded, so a refusal leaves no line behind.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(WatchdogTest, TickShowsAndRestoresTopmostWhenEnabled) {
  auto w1 = app.fake_window("overlay-1");
  auto s = w1->state();
  s.visible = false;
  s.always_on_top = false;
  w1->set_state(s);
  auto w0 = app.fake_window("overlay");
  // This window is in fact visible; only the query fails, which is enough for the tick to try a
  // show.
  w0->fail(Op::IsVisible, "query failed");
  w0->fail(Op::Show, "refused");
  // Drops the calls made by the first reconcile, so that the list checked below holds only the
  // tick's.
  w0->clear_calls();

  ::testing::internal::CaptureStderr();
  watchdog_tick(app, state, false, true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(trace.lines(),
              ElementsAre("watchdog: tick", "watchdog: showing overlay",
                          "watchdog: showing overlay-1", "watchdog: restoring topmost overlay-1"));
  EXPECT_EQ(err, "[overlay] watchdog show overlay failed: refused\n");
  EXPECT_TRUE(w1->state().visible);
  EXPECT_TRUE(w1->state().always_on_top);
  // Three queries at most, no native repair while it reports itself on top.
  EXPECT_THAT(w0->calls(),
              ElementsAre(Op::IsVisible, Op::Show, Op::IsAlwaysOnTop, Op::IsAlwaysOnTop));
}

TEST_F(WatchdogTest, TickSchedulesTheNativeRepairWhenTopmostDoesNotStick) {
  auto w0 = app.fake_window("overlay");
  // The refused call leaves the window off the top, so the second query is also false and the tick
  // goes on to the native repair.
  w0->fail(Op::SetAlwaysOnTop, "denied");
  auto s = w0->state();
  s.always_on_top = false;
  w0->set_state(s);
  w0->clear_calls();
  ::testing::internal::CaptureStderr();
  watchdog_tick(app, state, false, true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::HasSubstr("[overlay] watchdog topmost overlay failed: denied\n"));
  EXPECT_THAT(err, ::testing::HasSubstr("[overlay] native topmost repair failed for overlay: "));
  // The handle request belongs to the native repair, which has already run here without a pump.
  EXPECT_THAT(w0->calls(), ElementsAre(Op::IsVisible, Op::IsAlwaysOnTop, Op::SetAlwaysOnTop,
                                       Op::IsAlwaysOnTop, Op::NativeHandle));
}

TEST_F(WatchdogTest, AFailingRepairIsSaidOnceAndItsRecoveryOnce) {
  auto w0 = app.fake_window("overlay");
  auto hidden = w0->state();
  hidden.visible = false;
  w0->set_state(hidden);
  w0->fail(Op::Show, "no compositor");
  // One set for all the ticks below, as the watchdog keeps one across its checks; the overload
  // without it would write the failure on each tick.
  FailingRepairs failing;
  auto ticks = [&](int n) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < n; ++i) watchdog_tick(app, state, false, true, failing);
    return ::testing::internal::GetCapturedStderr();
  };
  // The first tick adds the entry and writes the line; the other four find it already there.
  EXPECT_EQ(ticks(5), "[overlay] watchdog show overlay failed: no compositor\n");
  w0->clear_failure(Op::Show);
  // The first of these ticks shows the window and removes the entry; the next two find it visible
  // with nothing left to remove.
  EXPECT_EQ(ticks(3), "[overlay] watchdog show overlay works again\n");
  w0->set_state(hidden);
  w0->fail(Op::Show, "no compositor");
  // The recovery emptied the set, so the same failure counts as new and is written once more.
  EXPECT_EQ(ticks(2), "[overlay] watchdog show overlay failed: no compositor\n");
  EXPECT_TRUE(trace.contains("watchdog: showing overlay"));
}

TEST_F(WatchdogTest, TickHidesVisibleOverlaysWhenDisabled) {
  auto w1 = app.fake_window("overlay-1");
  w1->fail(Op::IsVisible, "query failed");
  auto w0 = app.fake_window("overlay");
  ::testing::internal::CaptureStderr();
  watchdog_tick(app, state, false, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(trace.lines(), ElementsAre("watchdog: tick", "watchdog: hiding overlay"));
  EXPECT_FALSE(w0->state().visible);
  EXPECT_TRUE(w1->state().visible);  // a failed query does nothing

  // Made visible again so that the next tick has something to hide. The other window's query still
  // fails, so it adds no line.
  w0->set_state({.visible = true});
  w0->fail(Op::Hide, "refused");
  ::testing::internal::CaptureStderr();
  watchdog_tick(app, state, false, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[overlay] watchdog hide overlay failed: refused\n");
}

TEST_F(WatchdogTest, ReconcileErrorsGoToStandardErrorOnly) {
  app.add_monitor(monitor("C", 3840, 0));
  app.fail_create_window("no memory", "overlay-2");
  ::testing::internal::CaptureStderr();
  // The change flag is given directly, so neither the comparison nor the debounce takes part.
  watchdog_tick(app, state, true, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[overlay] monitor reconciliation: failed to create overlay-2: no memory\n");
  EXPECT_FALSE(trace.contains("monitor reconciliation"));
  EXPECT_FALSE(state.reconciling.load());
  // The third monitor is stored although its window could not be created.
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 3u);
  // Unlike the on-demand repair, the tick announces no status after its reconcile.
  EXPECT_THAT(app.events(), IsEmpty());
}

TEST(WatchdogLoop, SleepsTwoSecondsBeforeEveryCheck) {
  FakeApp app;
  AppState state;
  app.set_monitors({monitor("A", 0, 0)});
  (void)reconcile_and_store(app, state, true);
  std::vector<std::chrono::milliseconds> sleeps;
  WatchdogClock clock;
  // A fixed time is enough, since the monitors stay the same and the debounce is not reached.
  clock.now = [] { return MonotonicTime{}; };
  clock.sleep = [&](std::chrono::milliseconds d) {
    // Nothing is pumped while the main thread waits in the join, so the queue holds one tick for
    // each earlier sleep: 0, 1, then 2.
    EXPECT_EQ(app.pending_tasks(), sleeps.size());  // no check before the first sleep
    sleeps.push_back(d);
    return sleeps.size() == 3;  // stop
  };
  std::thread([&] { run_overlay_watchdog(app, state, clock); }).join();
  EXPECT_THAT(sleeps, ElementsAre(2000ms, 2000ms, 2000ms));
  // The third sleep says stop, so three sleeps give two checks. Their ticks run after the watchdog
  // has ended, kept valid by the set they share.
  EXPECT_EQ(app.pump(), 2u);
}

}  // namespace
}  // namespace velix
