#include "app/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "app/trace_capture.h"
#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::fake::FakeApp;
using testing::ElementsAre;

TEST(Setup, ConfiguredWindowsExistBeforeSetupAndItsLinesComeInOrder) {
  TraceCapture capture;
  // Setup starts the watchdog thread, which keeps its references to the
  // application and the state until the process ends: neither is ever freed.
  FakeApp& app = *new FakeApp;
  auto state = *new std::shared_ptr<AppState>(std::make_shared<AppState>());
  shell::AppSetup setup = make_app_setup(state);
  std::vector<std::string> labels_seen_by_setup;
  auto run = setup.setup;
  setup.setup = [&](shell::App& a) {
    for (const auto& w : a.windows()) labels_seen_by_setup.push_back(w->label());
    return run(a);
  };

  ASSERT_TRUE(app.start(setup).ok());

  EXPECT_THAT(labels_seen_by_setup, ElementsAre("main", "overlay"));
  EXPECT_TRUE(app.fake_window("main")->state().visible);
  EXPECT_FALSE(app.fake_window("overlay")->state().visible);
  EXPECT_THAT(
      capture.messages(),
      ElementsAre("setup: entered", R"(setup: windows at startup: ["main", "overlay"])",
                  "setup: initial overlay reconcile", "reconcile_overlay_windows: enabled=true",
                  R"(reconcile: existing windows: ["main", "overlay"])",
                  "reconcile: no monitors detected, skipping stale window cleanup",
                  "reconcile_overlay_windows: done, 0 errors",
                  "setup: complete, cursor polling + watchdog started"));
}

TEST(Setup, QuotedLabels) {
  FakeApp app;
  EXPECT_EQ(quoted_labels(app.windows()), "[]");
  shell::WindowConfig c;
  c.label = "overlay-2";
  ASSERT_TRUE(app.create_window(c).ok());
  EXPECT_EQ(quoted_labels(app.windows()), R"(["overlay-2"])");
}

}  // namespace
}  // namespace velix
