#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "common/trace_capture.h"
#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

namespace fs = std::filesystem;
using shell::fake::FakeApp;
using namespace std::chrono_literals;

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velix-instance-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    dir_ = root_ / "run";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The first copy's side, as the process entry sets it up: the settings window
  // exists and the setup step has run.
  Status start_first(FakeApp& app, const InstanceClaim& claim) {
    shell::AppSetup setup;
    shell::WindowConfig main;
    main.label = "main";
    setup.windows = {main};
    setup.setup = [this](shell::App&) {
      inner_setup_ran_ = true;
      return Status{};
    };
    answer_later_starts(setup, claim);
    return app.start(setup);
  }

  // Runs a later start's hand-over while this thread serves as the main thread.
  static int hand_over(FakeApp& app, const InstanceClaim& claim,
                       std::chrono::milliseconds timeout) {
    auto asked = std::async(std::launch::async, [&claim, timeout] {
      return hand_over_to_running_copy(claim, timeout);
    });
    while (asked.wait_for(0ms) != std::future_status::ready) app.pump_wait(50ms);
    return asked.get();
  }

  fs::path root_;
  fs::path dir_;
  bool inner_setup_ran_ = false;
};

TEST_F(SingleInstance, OneLockAndSocketPerDisplayInsideTheRuntimeFolder) {
  struct Case {
    const char* display;
    const char* key;
  };
  const Case cases[] = {
      {":0", "velix-0"},
      {":0.0", "velix-0"},
      {":12.1", "velix-12"},
      {"localhost:10.0", "velix-localhost_10"},
      {"wayland-0", "velix-wayland-0"},
      {"", "velix-default"},
      {"../../etc/x:1", "velix-.._.._etc_x_1"},
      {"/tmp/launch-x/org.xquartz:0", "velix-_tmp_launch-x_org.xquartz_0"},
  };
  for (const auto& c : cases) {
    const auto paths = platform::instance_paths(dir_, c.display);
    EXPECT_EQ(paths.lock, dir_ / (std::string(c.key) + ".lock")) << c.display;
    EXPECT_EQ(paths.socket, dir_ / (std::string(c.key) + ".sock")) << c.display;
  }
}

TEST_F(SingleInstance, ASecondStartBringsTheFirstOnesSettingsWindowToTheFront) {
  TraceCapture trace;
  FakeApp app;
  const InstanceClaim first = claim_single_instance(dir_, ":5");
  ASSERT_TRUE(first.lock);
  EXPECT_FALSE(first.another_runs());
  struct stat info {};
  ASSERT_EQ(stat(dir_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);
  ASSERT_TRUE(start_first(app, first).ok());
  EXPECT_TRUE(inner_setup_ran_);

  auto main = app.fake_window("main");
  ASSERT_TRUE(main->hide().ok());
  ASSERT_TRUE(main->minimize().ok());
  main->clear_calls();

  const InstanceClaim second = claim_single_instance(dir_, ":5.0");
  ASSERT_TRUE(second.another_runs());
  EXPECT_EQ(hand_over(app, second, 20s), 0);
  EXPECT_EQ(main->calls(),
            (std::vector<shell::fake::Op>{shell::fake::Op::Show, shell::fake::Op::Unminimize,
                                          shell::fake::Op::SetFocus}));
  EXPECT_TRUE(main->state().visible);
  EXPECT_FALSE(main->state().minimized);
  EXPECT_TRUE(main->state().focused);
  const auto lines = trace.messages();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "instance: a second start asked for the settings window"),
            lines.end());

  // Asked again, it answers again.
  const InstanceClaim third = claim_single_instance(dir_, ":5");
  ASSERT_TRUE(third.another_runs());
  EXPECT_EQ(hand_over(app, third, 20s), 0);

  // Another display is another desktop.
  EXPECT_FALSE(claim_single_instance(dir_, ":6").another_runs());
}

TEST_F(SingleInstance, TheLockGoesWithTheFirstCopyAndAStaleSocketIsReplaced) {
  const auto paths = platform::instance_paths(dir_, ":7");
  {
    const InstanceClaim first = claim_single_instance(dir_, ":7");
    ASSERT_TRUE(first.lock && first.lock->held());
    EXPECT_TRUE(fs::exists(paths.socket));
  }
  EXPECT_FALSE(fs::exists(paths.socket));

  // A socket file left by a copy that was killed.
  std::ofstream(paths.socket) << "stale";
  FakeApp app;
  const InstanceClaim next = claim_single_instance(dir_, ":7");
  ASSERT_TRUE(next.lock && next.lock->held());
  ASSERT_TRUE(start_first(app, next).ok());
  const InstanceClaim later = claim_single_instance(dir_, ":7");
  EXPECT_EQ(hand_over(app, later, 20s), 0);
}

TEST_F(SingleInstance, AFirstCopyThatDoesNotAnswerFailsTheSecondStart) {
  // Holds the lock and listens, but never serves (as if hung).
  const InstanceClaim silent = claim_single_instance(dir_, ":8");
  ASSERT_TRUE(silent.lock && silent.lock->held());
  const InstanceClaim second = claim_single_instance(dir_, ":8");
  ASSERT_TRUE(second.another_runs());
  testing::internal::CaptureStderr();
  EXPECT_EQ(hand_over_to_running_copy(second, 200ms), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(
      err.starts_with("[main] Velix is already running, but asking it to show its "
                      "settings window failed: "))
      << err;
}

TEST_F(SingleInstance, AnUnusableLockFileLeavesTheProgramRunningUnguarded) {
  fs::create_directories(dir_);
  const auto paths = platform::instance_paths(dir_, ":9");
  fs::create_symlink(root_ / "elsewhere", paths.lock);
  testing::internal::CaptureStderr();
  const InstanceClaim claim = claim_single_instance(dir_, ":9");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(claim.lock);
  EXPECT_FALSE(claim.another_runs());
  EXPECT_TRUE(err.starts_with("[main] running without the single-instance check: ")) << err;
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
}

}  // namespace
}  // namespace velix
