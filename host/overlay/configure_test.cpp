/*
 * Runs the overlay switch against a fake app and window and checks the trace lines, the order of
 * the window calls and the state left behind. Failures are injected per operation, and standard
 * error is captured around calls that may write to it. The test's own thread acts as the main
 * thread, so a raise called there runs at once, while one from another thread waits for pump().
 */
#include "overlay/configure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/test_support.h"

namespace velix {
namespace {

using shell::fake::FakeApp;
using shell::fake::FakeWindow;
using shell::fake::Op;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConfigureTest : public ::testing::Test {
 protected:
  FakeApp app;
  TraceLines trace;
  std::shared_ptr<FakeWindow> window;

  void SetUp() override {
    // The window has to exist in the app before the fake behind it can be looked up by its label.
    ASSERT_TRUE(app.create_window(window_config("overlay-1", false)));
    window = app.fake_window("overlay-1");
  }
};

TEST_F(ConfigureTest, EnablingRunsEveryStepEachTime) {
  // The second round starts from a window that is already set up and expects the same calls, so no
  // step may be skipped because its state already holds.
  for (int round = 0; round < 2; ++round) {
    trace.clear();
    window->clear_calls();
    ::testing::internal::CaptureStderr();
    EXPECT_THAT(configure_overlay(app, window, true), IsEmpty());
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_THAT(trace.lines(), ElementsAre("configure_overlay: enabling overlay-1",
                                           "configure_overlay: overlay-1 set_ignore_cursor_events",
                                           "configure_overlay: overlay-1 set_focusable",
                                           "configure_overlay: overlay-1 set_always_on_top",
                                           "configure_overlay: overlay-1 show",
                                           "configure_overlay: overlay-1 schedule_native_topmost",
                                           "configure_overlay: overlay-1 done"));
    // NativeHandle at the end comes from the raise asking for the window's handle. It is there
    // without a pump, which shows that the repair ran directly.
    EXPECT_THAT(window->calls(), ElementsAre(Op::SetIgnoreCursorEvents, Op::SetFocusable,
                                             Op::SetAlwaysOnTop, Op::Show, Op::NativeHandle));
    auto s = window->state();
    EXPECT_TRUE(s.ignore_cursor_events && !s.focusable && s.always_on_top && s.visible);
  }
}

TEST_F(ConfigureTest, EveryFailureIsListedAndTheRestStillRuns) {
  for (Op op : {Op::SetIgnoreCursorEvents, Op::SetFocusable, Op::SetAlwaysOnTop, Op::Show}) {
    window->fail(op, "refused");
  }
  window->fail(Op::NativeHandle, "no handle");
  ::testing::internal::CaptureStderr();
  auto errors = configure_overlay(app, window, true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, ElementsAre("overlay-1 click-through failed: refused",
                                  "overlay-1 focusable=false failed: refused",
                                  "overlay-1 always-on-top failed: refused",
                                  "overlay-1 show failed: refused"));
  // The topmost repair is still attempted; its failure goes to stderr only.
  EXPECT_EQ(err,
            "[overlay] native topmost repair failed for overlay-1: window handle unavailable: "
            "no handle\n");
  EXPECT_TRUE(trace.contains("configure_overlay: overlay-1 done"));
}

TEST_F(ConfigureTest, DisablingOnlyHides) {
  ::testing::internal::CaptureStderr();
  (void)configure_overlay(app, window, true);
  (void)::testing::internal::GetCapturedStderr();
  // Drops the lines and calls of the enabling above, so that what follows belongs to the disabling
  // alone.
  trace.clear();
  window->clear_calls();
  EXPECT_THAT(configure_overlay(app, window, false), IsEmpty());
  EXPECT_THAT(trace.lines(), ElementsAre("configure_overlay: disabling overlay-1"));
  EXPECT_THAT(window->calls(), ElementsAre(Op::Hide));
  auto s = window->state();
  EXPECT_FALSE(s.visible);
  // Click-through, focus and always-on-top keep their values from enabling, as disabling does not
  // undo them.
  EXPECT_TRUE(s.ignore_cursor_events && !s.focusable && s.always_on_top);

  window->fail(Op::Hide, "nope");
  EXPECT_THAT(configure_overlay(app, window, false), ElementsAre("overlay-1 hide failed: nope"));
}

TEST_F(ConfigureTest, NativeTopmostOffTheMainThreadIsPostedNotRun) {
  // The join makes sure the post has been made before the test looks at the queue.
  std::thread([&] { schedule_native_topmost(app, window); }).join();
  EXPECT_THAT(window->calls(), IsEmpty());
  ASSERT_EQ(app.pending_tasks(), 1u);

  // Destroyed before the task runs: the handle is gone by then.
  window->fail(Op::NativeHandle, "window destroyed");
  ::testing::internal::CaptureStderr();
  app.pump();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[overlay] native topmost repair failed for overlay-1: window handle unavailable: "
            "window destroyed\n");

  app.shutdown("loop ended");
  ::testing::internal::CaptureStderr();
  // After shutdown the post itself is refused, so the message carries the reason given to
  // shutdown, and it differs from that of a repair that ran and failed.
  std::thread([&] { schedule_native_topmost(app, window); }).join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[overlay] could not schedule native topmost repair for overlay-1: loop ended\n");
}

// A window whose native handle is whatever the test says.
class HandleWindow : public FakeWindow {
 public:
  // The handle is fixed at construction, so a test can pair any kind with any id without a real
  // window behind it.
  HandleWindow(FakeApp& app, shell::NativeHandle handle)
      : FakeWindow(app, window_config("overlay-9", false), 1), handle_(handle) {}
  Result<shell::NativeHandle> native_handle() override { return handle_; }

 private:
  shell::NativeHandle handle_;
};

TEST_F(ConfigureTest, NativeTopmostNeedsALiveX11Handle) {
  using Kind = shell::NativeHandle::Kind;
  window->fail(Op::NativeHandle, "no realized window", 1);
  EXPECT_EQ(apply_native_topmost(*window).error(), "window handle unavailable: no realized window");
  struct Case {
    shell::NativeHandle handle;
    std::string error;
  };
  // Each case fails with its own text, which shows what stopped the raise: the wrong kind, an id
  // of zero, or no display for an id that is not zero.
  const Case cases[] = {
      {{Kind::Win32, 0x1234}, "window handle is not X11"},
      // What a destroyed window answers with.
      {{Kind::X11, 0}, "window no longer exists"},
      // A real X11 id, but this test process has no display open.
      {{Kind::X11, 0x400001}, "window handle unavailable: no X11 display is open"},
  };
  for (const auto& c : cases) {
    HandleWindow w(app, c.handle);
    EXPECT_EQ(apply_native_topmost(w).error(), c.error);
  }
  // A layer-shell overlay is kept on top by the compositor: nothing to raise.
  HandleWindow layer(app, {Kind::WaylandLayer, 0});
  // The id is zero here as well, yet the call succeeds: zero is an error for the X11 kind but not
  // for this one.
  EXPECT_TRUE(apply_native_topmost(layer).ok());
}

}  // namespace
}  // namespace velix
