/*
 * Drives run_setup through the fake app, from window creation to the last trace message. The
 * thread starters are replaced by stubs that write to the same trace as the setup itself, so one
 * captured list shows the order of windows, reconcile and thread starts. The remaining tests cover
 * setup without a tray or monitors, and the process ending when a thread is refused.
 */
#include "app/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/window_events.h"
#include "common/trace_capture.h"
#include "roles/roles.h"
#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::fake::FakeApp;
using testing::Contains;
using testing::ElementsAre;

// Runs setup the way the shell does, after the configured windows exist, with
// thread starters that only note when they were called.
class SetupStep : public testing::Test {
 protected:
  Status start() {
    shell::AppSetup setup;
    setup.windows = configured_windows();
    setup.on_window_event = on_window_event;
    // The third starter is left empty, so run_setup skips the desktop rules and only two notes
    // appear.
    BackgroundThreads threads{[this](shell::App&, AppState&) { return note("start cursor feed"); },
                              [this](shell::App&, AppState&) { return note("start watchdog"); }};
    setup.setup = [this, threads](shell::App& app) {
      // Noted before run_setup, whose reconcile may create more windows.
      labels_at_setup_ = quoted_labels(app.windows());
      return run_setup(app, state_, threads);
    };
    return app_.start(setup);
  }
  Status note(const std::string& what) {
    trace(what);
    return {};
  }
  // Index of the first trace message that starts with `prefix`.
  [[nodiscard]] std::ptrdiff_t index_of(const std::string& prefix) const {
    // Gives -1 when no message matches.
    auto lines = capture_.messages();
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(prefix); });
    return it == lines.end() ? -1 : it - lines.begin();
  }

  // Declared first, so it captures before the app and state are built and until after they are
  // gone.
  TraceCapture capture_;
  FakeApp app_;
  AppState state_;
  std::string labels_at_setup_;
};

TEST_F(SetupStep, RunsItsStepsInOrder) {
  // Two monitors need two overlay windows: the configured "overlay" and "overlay-1", which the
  // reconcile creates.
  app_.set_monitors({{"DP-1", 0, 0, 1920, 1080}, {"DP-2", 1920, 0, 1280, 1024}});
  ASSERT_TRUE(start().ok());

  EXPECT_EQ(labels_at_setup_, R"(["main", "overlay"])");
  auto lines = capture_.messages();
  // Fatal, because the indexes and end() - 3 below need the messages to be there.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "setup: entered");
  EXPECT_EQ(lines[1], R"(setup: windows at startup: ["main", "overlay"])");
  EXPECT_EQ(lines[2], "setup: initial overlay reconcile");
  EXPECT_THAT(lines, Contains("reconcile: creating overlay-1"));
  EXPECT_LT(index_of("reconcile_overlay_windows: done"), index_of("start cursor feed"));
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("start cursor feed", "start watchdog",
                          "setup: complete, cursor polling + watchdog started"));

  ASSERT_TRUE(app_.tray().has_value());
  EXPECT_EQ(app_.tray()->tooltip, "Velix");
  EXPECT_NE(app_.window("overlay-1"), nullptr);
  auto guard = state_.overlay.lock();
  EXPECT_EQ(guard->monitor_layout.size(), 2u);
  EXPECT_FALSE(state_.reconciling.load());
}

TEST_F(SetupStep, CompletesWithoutTrayOrMonitors) {
  app_.fail_build_tray("no status notifier");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(start().ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[tray] failed to build tray icon: no status notifier\n");
  EXPECT_THAT(capture_.messages(),
              Contains("reconcile: no monitors detected, skipping stale window cleanup"));
  EXPECT_GE(index_of("start watchdog"), 0);
  EXPECT_GE(index_of("setup: complete"), 0);
}

// Runs in the child process of the death test, so the abort in fatal_error does not end the test
// program.
void setup_with_refused_watchdog() {
  TraceCapture capture;
  FakeApp app;
  AppState state;
  BackgroundThreads threads{
      [](shell::App&, AppState&) { return Status(); },
      [](shell::App&, AppState&) {
        return Status::fail("failed to start the overlay watchdog: Resource unavailable");
      }};
  (void)run_setup(app, state, threads);
}

TEST(SetupDeathTest, RefusedThreadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The path starts at host/ because the record drops the build directory, and the line number is
  // left open so that edits to setup.cpp do not break the match.
  EXPECT_DEATH(setup_with_refused_watchdog(),
               "VELIX PANIC \\(c\\+\\+ host\\)\npanicked at host/app/setup.cpp:[0-9]+:\n"
               "failed to start the overlay watchdog: Resource unavailable\n--- backtrace ---");
}

}  // namespace
}  // namespace velix
