/*
 * Drives the command and the tray repair against a fake app with two monitors, where creating the
 * second window fails once. The test's own thread acts as the main thread, so most calls run the
 * repair directly, and one test uses a second thread to show the waiting. The checks cover where
 * the errors go, what is stored and what is announced.
 */
#include "overlay/repair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/test_support.h"
#include "overlay/reconcile.h"

namespace velix {
namespace {

using namespace std::chrono_literals;
using shell::fake::FakeApp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RepairTest : public ::testing::Test {
 protected:
  FakeApp app;
  AppState state;
  TraceLines trace;

  void SetUp() override {
    app.set_monitors({monitor("A", 0, 0), monitor("B", 1920, 0)});
    // One attempt uses up this failure, so a second repair in the same test creates the window.
    app.fail_create_window("busy", "overlay-1", 1);
  }
};

TEST_F(RepairTest, CommandReturnsTheErrorsAndEmits) {
  auto status = repair_overlay(app, state);
  ASSERT_TRUE(status);
  EXPECT_THAT(status->errors, ElementsAre("failed to create overlay-1: busy"));
  auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, to_json(*status));
  EXPECT_EQ(status->revision, 0u);
  // The layout keeps both monitors although only one of them got its window.
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 2u);
  EXPECT_FALSE(state.reconciling.load());
}

TEST_F(RepairTest, TrayWritesErrorsToStandardError) {
  ::testing::internal::CaptureStderr();
  repair_from_tray(app, state);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[overlay] tray repair: failed to create overlay-1: busy\n"));
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 2u);
  auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  // The event carries an empty list because the tray has already written the errors to standard
  // error.
  EXPECT_EQ(events[0].payload["errors"], shell::Json::array());
}

TEST_F(RepairTest, WhileOffRecreatesMissingWindowsHidden) {
  state.overlay.lock()->enabled = false;
  auto status = repair_overlay(app, state);
  // The first repair spent the injected failure; this one creates overlay-1, so both windows can
  // be checked as hidden.
  status = repair_overlay(app, state);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->enabled);
  ASSERT_EQ(status->windows.size(), 2u);
  for (auto& w : status->windows) EXPECT_FALSE(w.visible) << w.label;
  EXPECT_FALSE(app.events_named("overlay-state-changed").back().payload["enabled"]);
}

TEST_F(RepairTest, PoisonedStateRepairsAsEnabledWithoutStoring) {
  poison(state);
  auto status = repair_overlay(app, state);
  // The reconcile has run by now and shown the overlay; it is the status afterwards that cannot be
  // had from a poisoned state, so no event goes out.
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "overlay state lock poisoned");
  EXPECT_TRUE(trace.contains("reconcile_overlay_windows: enabled=true"));
  EXPECT_TRUE(app.fake_window("overlay")->state().visible);
  EXPECT_THAT(app.events(), IsEmpty());

  ::testing::internal::CaptureStderr();
  repair_from_tray(app, state);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_THAT(app.events(), IsEmpty());
}

TEST_F(RepairTest, ARunningReconcileIsNeitherRepeatedNorCutShort) {
  // Set by hand to stand for a reconcile in progress: the repair then answers with a status but
  // creates no window and stores no layout.
  state.reconciling.store(true);
  auto status = repair_overlay(app, state);
  ASSERT_TRUE(status);
  EXPECT_TRUE(list_overlay_windows(app).empty());
  EXPECT_TRUE(state.overlay.lock()->monitor_layout.empty());
  // The running reconcile still owns the flag.
  EXPECT_TRUE(state.reconciling.load());
}

TEST_F(RepairTest, CommandWaitsForTheMainThread) {
  Result<OverlayStatus> result = OverlayStatus{};
  std::thread caller([&] { result = repair_overlay(app, state); });
  // The caller blocks until its task has run here, so this thread must pump before it joins;
  // joining first would deadlock.
  while (app.pump_wait(10s) == 0) {
  }
  caller.join();
  ASSERT_TRUE(result);
  EXPECT_THAT(result->errors, ElementsAre("failed to create overlay-1: busy"));

  app.shutdown("loop ended");
  // With the loop ended the post is refused, and the command returns that error instead of
  // waiting.
  std::thread([&] { result = repair_overlay(app, state); }).join();
  EXPECT_EQ(result.error(), "failed to schedule on main thread: loop ended");
}

}  // namespace
}  // namespace velix
