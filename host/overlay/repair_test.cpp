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
    app.fail_create_window("busy", "overlay-1", 1);
  }
};

TEST_F(RepairTest, CommandVariantReturnsTheErrorsAndEmits) {
  auto status = repair_overlays(app, state, RepairVariant::Command);
  ASSERT_TRUE(status);
  EXPECT_THAT(status->errors, ElementsAre("failed to create overlay-1: busy"));
  auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, to_json(*status));
  EXPECT_EQ(status->revision, 0u);
  EXPECT_EQ(state.overlay.lock()->monitor_layout.size(), 2u);
  EXPECT_FALSE(state.reconciling.load());
}

TEST_F(RepairTest, TrayVariantWritesErrorsToStandardError) {
  ::testing::internal::CaptureStderr();
  auto status = repair_overlays(app, state, RepairVariant::Tray);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("[overlay] tray repair: failed to create overlay-1: busy\n"));
  ASSERT_TRUE(status);
  auto events = app.events_named("overlay-state-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["errors"], shell::Json::array());
}

TEST_F(RepairTest, WhileOffRecreatesMissingWindowsHidden) {
  state.overlay.lock()->enabled = false;
  auto status = repair_overlays(app, state, RepairVariant::Command);
  status = repair_overlays(app, state, RepairVariant::Command);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->enabled);
  ASSERT_EQ(status->windows.size(), 2u);
  for (auto& w : status->windows) EXPECT_FALSE(w.visible) << w.label;
  EXPECT_FALSE(app.events_named("overlay-state-changed").back().payload["enabled"]);
}

TEST_F(RepairTest, PoisonedStateRepairsAsEnabledWithoutStoring) {
  poison(state);
  auto status = repair_overlays(app, state, RepairVariant::Command);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "overlay state lock poisoned");
  EXPECT_TRUE(trace.contains("reconcile_overlay_windows: enabled=true"));
  EXPECT_TRUE(app.fake_window("overlay")->state().visible);
  EXPECT_THAT(app.events(), IsEmpty());

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(repair_overlays(app, state, RepairVariant::Tray));
  (void)::testing::internal::GetCapturedStderr();
}

TEST_F(RepairTest, CommandWaitsForTheMainThread) {
  Result<OverlayStatus> result = OverlayStatus{};
  std::thread caller([&] { result = repair_overlay(app, state); });
  while (app.pump_wait(10s) == 0) {
  }
  caller.join();
  ASSERT_TRUE(result);
  EXPECT_THAT(result->errors, ElementsAre("failed to create overlay-1: busy"));

  app.shutdown("loop ended");
  std::thread([&] { result = repair_overlay(app, state); }).join();
  EXPECT_EQ(result.error(), "failed to schedule on main thread: loop ended");
}

}  // namespace
}  // namespace velix
