/*
 * Tests the overlay switch, status, snapshot and heartbeat against a fake shell with two monitors
 * and a hand-driven clock. Most cases first reconcile to get "overlay" and "overlay-1", then flip
 * the switch or disturb a window, and check the returned status together with the trace lines and
 * emitted events. Those last two show which path was taken: a real switch reconciles and emits,
 * while a no-op or a skipped reconcile does neither. Other cases poison the state lock, before a
 * call or in the middle of one.
 */
#include "overlay/overlay_state.h"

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

// Time starts at 1000 s and moves only when a test adds to it, so heartbeat ages are exact.
// Monitor A sorts before B, which gives A the label "overlay" and B "overlay-1".
class OverlayStateTest : public ::testing::Test {
 protected:
  FakeApp app;
  AppState state;
  TraceLines trace;
  MonotonicTime clock = MonotonicTime{} + 1000s;

  void SetUp() override {
    state.now = [this] { return clock; };
    // A window that is not an overlay, so the tests also show that it stays out of the status.
    ASSERT_TRUE(app.create_window(window_config("main")));
    app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)});
  }

  uint64_t revision() { return state.overlay.lock()->revision; }
};

TEST_F(OverlayStateTest, FreshStateReportsEnabledRevisionZero) {
  auto status = get_overlay_status(app, state);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->enabled);
  EXPECT_EQ(status->revision, 0u);
  EXPECT_THAT(status->windows, IsEmpty());
  auto snapshot = get_overlay_snapshot(state);
  ASSERT_TRUE(snapshot);
  // No settings have been stored yet, and the key is still written, as null.
  EXPECT_EQ(to_json(*snapshot).dump(), R"({"enabled":true,"revision":0,"settings":null})");
}

TEST_F(OverlayStateTest, StatusJsonKeepsFieldOrder) {
  OverlayStatus status{false, 7, {{"overlay", true, true, false, true}}, {"e"}};
  EXPECT_EQ(to_json(status).dump(),
            R"({"enabled":false,"revision":7,"windows":[{"label":"overlay","visible":true,)"
            R"("alwaysOnTop":true,"boundsCorrect":false,"rendererHealthy":true}],"errors":["e"]})");
}

TEST_F(OverlayStateTest, SwitchingOffHidesButKeepsWindowsThenOnShowsThem) {
  (void)reconcile_and_store(app, state, true);
  // The reconcile above stored a layout but left the revision alone, so this first switch takes it
  // from 0 to 1.
  auto off = set_overlay_enabled_internal(app, state, false);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->enabled);
  EXPECT_EQ(off->revision, 1u);
  ASSERT_EQ(off->windows.size(), 2u);
  for (auto& w : off->windows) EXPECT_FALSE(w.visible) << w.label;
  EXPECT_TRUE(trace.contains("set_overlay_enabled_internal: enabled=false, thread=main"));
  EXPECT_TRUE(trace.contains("reconcile_overlay_windows: enabled=false"));
  auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  // The event carries the same status the caller gets, not one built separately.
  EXPECT_EQ(events[0].payload, to_json(*off));
  EXPECT_FALSE(state.reconciling.load());

  auto on = set_overlay_enabled_internal(app, state, true);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->revision, 2u);
  for (auto& w : on->windows) {
    EXPECT_TRUE(w.visible && w.always_on_top && w.bounds_correct) << w.label;
  }
}

// The flag starts out true and both windows exist, so asking for true must leave the revision at 0
// and send no event.
TEST_F(OverlayStateTest, CurrentValueWithWindowsIsANoOp) {
  (void)reconcile_and_store(app, state, true);
  trace.clear();
  auto status = set_overlay_enabled_internal(app, state, true);
  ASSERT_TRUE(status);
  EXPECT_THAT(status->errors, IsEmpty());
  EXPECT_EQ(status->revision, 0u);
  EXPECT_THAT(app.events(), IsEmpty());
  EXPECT_TRUE(
      trace.contains("set_overlay_enabled_internal: already in desired state, skipping reconcile"));
  EXPECT_FALSE(trace.contains("reconcile_overlay_windows: enabled=true"));
}

TEST_F(OverlayStateTest, CurrentValueWithoutWindowsReconciles) {
  // The two failures are used up by the next reconcile, one per monitor. That leaves the flag at
  // true with no windows, the case where an equal flag must still reconcile.
  app.fail_create_window("no GPU", std::nullopt, 2);
  (void)reconcile_and_store(app, state, true);
  ASSERT_THAT(list_overlay_windows(app), IsEmpty());

  auto status = set_overlay_enabled_internal(app, state, true);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->revision, 1u);
  EXPECT_EQ(status->windows.size(), 2u);
  EXPECT_EQ(app.events_named("overlay-state-changed").size(), 1u);
}

// A window that cannot be created does not fail the call: the error travels inside a successful
// status. The layout describes monitors, not windows, so it holds both even though "overlay-1" is
// missing.
TEST_F(OverlayStateTest, ReconcileErrorsComeBackInTheStatus) {
  app.fail_create_window("denied", "overlay-1");
  auto status = set_overlay_enabled_internal(app, state, false);
  ASSERT_TRUE(status);
  EXPECT_THAT(status->errors, ElementsAre("failed to create overlay-1: denied"));
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 2u);
}

TEST_F(OverlayStateTest, ReconcileAlreadyInProgressChangesTheFlagOnly) {
  // Raised by hand to stand for a reconcile that is still running.
  state.reconciling.store(true);
  auto status = set_overlay_enabled_internal(app, state, false);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->enabled);
  EXPECT_EQ(status->revision, 1u);
  EXPECT_TRUE(
      trace.contains("set_overlay_enabled_internal: reconcile already in progress, skipping"));
  EXPECT_FALSE(trace.contains("reconcile_overlay_windows"));
  EXPECT_THAT(app.events(), IsEmpty());
  // A skipped call must not lower a flag it did not raise, or a third caller could start during
  // the running reconcile.
  EXPECT_TRUE(state.reconciling.load());
}

TEST_F(OverlayStateTest, FailedEmitIsIgnored) {
  app.fail_emit("no pages");
  auto status = set_overlay_enabled_internal(app, state, false);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->enabled);
}

TEST_F(OverlayStateTest, RevisionSaturates) {
  // One below the maximum: the first switch reaches UINT64_MAX, and the second must stay there
  // instead of wrapping to 0.
  state.overlay.lock()->revision = UINT64_MAX - 1;
  ASSERT_TRUE(set_overlay_enabled_internal(app, state, false));
  EXPECT_EQ(revision(), UINT64_MAX);
  auto status = set_overlay_enabled_internal(app, state, true);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->revision, UINT64_MAX);
  // Compared as text because a double cannot hold this value exactly; a revision passed through
  // one would show here.
  EXPECT_EQ(to_json(*status)["revision"].dump(), "18446744073709551615");
}

TEST_F(OverlayStateTest, PoisonedLockRefusesEveryOperation) {
  (void)reconcile_and_store(app, state, true);
  poison(state);
  // The stored flag is true and the windows exist, so requesting true would take the early exit if
  // the lock were healthy. Requesting false covers the ordinary path.
  for (bool requested : {true, false}) {
    trace.clear();
    auto status = set_overlay_enabled_internal(app, state, requested);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "overlay state lock poisoned");
    // The "already in desired state" test is skipped; nothing is reconciled.
    EXPECT_FALSE(trace.contains("already in desired state"));
    EXPECT_FALSE(trace.contains("reconcile_overlay_windows"));
  }
  EXPECT_EQ(get_overlay_status(app, state).error(), "overlay state lock poisoned");
  // The errors passed in are lost when the status cannot be built.
  EXPECT_EQ(build_overlay_status(app, state, {"dropped"}).error(), "overlay state lock poisoned");
  EXPECT_EQ(get_overlay_snapshot(state).error(), "overlay state lock poisoned");
  EXPECT_EQ(overlay_renderer_heartbeat(state, "overlay").error(), "overlay state lock poisoned");
  EXPECT_THAT(app.events(), IsEmpty());
}

TEST_F(OverlayStateTest, LockPoisonedDuringTheReconcileKeepsTheOldLayout) {
  ASSERT_TRUE(app.create_window(window_config("overlay-7")));
  // Destroying the stale window runs a handler in the middle of the reconcile.
  app.set_window_event_handler([this](shell::App&, shell::WindowEvent&) { poison(state); });
  // The switch stores its flag while the lock is still healthy. The handler then poisons it, so
  // the reconcile runs to its end, the layout is not stored, and the status build fails before
  // anything is emitted.
  auto status = set_overlay_enabled_internal(app, state, false);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "overlay state lock poisoned");
  EXPECT_TRUE(trace.contains("reconcile_overlay_windows: done, 0 errors"));
  EXPECT_FALSE(state.reconciling.load());
  EXPECT_THAT(state.overlay.lock()->monitor_layout, IsEmpty());  // not stored
  EXPECT_THAT(app.events(), IsEmpty());
}

TEST_F(OverlayStateTest, HealthFieldsFollowQueriesMonitorsAndHeartbeats) {
  (void)reconcile_and_store(app, state, true);
  ASSERT_TRUE(overlay_renderer_heartbeat(state, "overlay"));
  // Accepted and recorded although "main" is no overlay; the status looks up heartbeats only for
  // the windows it lists.
  ASSERT_TRUE(overlay_renderer_heartbeat(state, "main"));
  // "overlay" beat at 1000 s and "overlay-1" beats at 1006 s, so the first status sees ages of 6 s
  // and 0 s.
  clock += 6s;
  ASSERT_TRUE(overlay_renderer_heartbeat(state, "overlay-1"));
  auto w1 = app.fake_window("overlay-1");
  // Failed queries count as false, field by field: position and size still answer, so
  // bounds_correct stays true.
  w1->fail(Op::IsVisible, "gone");
  w1->fail(Op::IsAlwaysOnTop, "gone");

  auto status = get_overlay_status(app, state);
  ASSERT_TRUE(status);
  ASSERT_EQ(status->windows.size(), 2u);  // "main" is never reported
  EXPECT_EQ(status->windows[0].label, "overlay");
  EXPECT_TRUE(status->windows[0].renderer_healthy);  // exactly 6 s
  EXPECT_TRUE(status->windows[0].visible);
  EXPECT_FALSE(status->windows[1].visible);
  EXPECT_FALSE(status->windows[1].always_on_top);
  EXPECT_TRUE(status->windows[1].bounds_correct);

  clock += 1ms;
  status = get_overlay_status(app, state);
  EXPECT_FALSE(status->windows[0].renderer_healthy);  // 6.001 s
  EXPECT_TRUE(status->windows[1].renderer_healthy);
}

TEST_F(OverlayStateTest, BoundsMustMatchExactly) {
  (void)reconcile_and_store(app, state, true);
  auto w0 = app.fake_window("overlay");
  auto w1 = app.fake_window("overlay-1");
  auto s = w0->state();
  // One pixel too narrow, 1919 against 1920, is already a mismatch; there is no tolerance.
  s.size.width -= 1;
  w0->set_state(s);
  w1->fail(Op::OuterPosition, "query failed");
  auto status = get_overlay_status(app, state);
  EXPECT_FALSE(status->windows[0].bounds_correct);
  EXPECT_FALSE(status->windows[1].bounds_correct);
  EXPECT_FALSE(status->windows[0].renderer_healthy);  // never sent one

  // A monitor unplugged before the next reconcile: its window has no monitor.
  w1->clear_failures();
  // With only A left, the sole expected label is "overlay". The window "overlay-1" is still
  // listed, because building a status destroys nothing.
  app.remove_monitor("B");
  status = get_overlay_status(app, state);
  ASSERT_EQ(status->windows.size(), 2u);
  EXPECT_FALSE(status->windows[1].bounds_correct);
}

TEST_F(OverlayStateTest, SnapshotCopiesTheLastSettings) {
  state.overlay.lock()->last_settings = shell::Json::parse(R"({"global":{},"trails":[]})");
  auto snapshot = get_overlay_snapshot(state);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(to_json(*snapshot)["settings"].dump(), R"({"global":{},"trails":[]})");
}

TEST_F(OverlayStateTest, CommandRunsTheSwitchOnTheMainThreadAndWaits) {
  (void)reconcile_and_store(app, state, true);
  // Written by the other thread and read only after join(), so it needs no lock.
  Result<OverlayStatus> result = OverlayStatus{};
  std::thread caller([&] { result = set_overlay_enabled(app, state, false); });
  // This thread plays the main thread and must pump before joining: the caller is blocked until
  // the queued switch has run, so joining first would deadlock.
  while (app.pump_wait(10s) == 0) {
  }
  caller.join();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->enabled);
  EXPECT_TRUE(trace.contains("set_overlay_enabled_internal: enabled=false, thread=main"));

  // Once the loop has ended nothing can run the switch, so the call must return an error. The join
  // below works without pumping, which shows that it does not wait.
  app.shutdown("loop ended");
  std::thread late([&] { result = set_overlay_enabled(app, state, true); });
  late.join();
  EXPECT_EQ(result.error(), "failed to schedule on main thread: loop ended");
}

}  // namespace
}  // namespace velix
