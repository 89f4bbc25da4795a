/*
 * Drives the in-memory shell through its public calls, with each test building its own FakeApp so
 * that the test thread becomes the main thread. Short-lived worker threads supply the off-main
 * calls, and joining them before the checks fixes what is queued, so no test waits on timing. The
 * other tests stay on the main thread, where window calls and their events run synchronously and
 * injected failures can be counted call by call.
 */
#include "shell/fake/fake_shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velix::shell::fake {
namespace {

WindowConfig labelled(std::string label) {
  WindowConfig config;
  config.label = std::move(label);
  return config;
}

TEST(FakeApp, QueuesTasksFromOtherThreadsUntilPumped) {
  FakeApp app;
  std::atomic<bool> ran_on_main{false};
  std::thread worker([&] {
    EXPECT_FALSE(app.is_main_thread());
    ASSERT_TRUE(app.run_on_main_thread([&] { ran_on_main = app.is_main_thread(); }).ok());
  });
  worker.join();
  EXPECT_EQ(app.pending_tasks(), 1u);
  // Still false because nothing has pumped: queueing alone runs nothing.
  EXPECT_FALSE(ran_on_main);
  EXPECT_EQ(app.pump(), 1u);
  EXPECT_TRUE(ran_on_main);

  // The pumping thread counts as the main thread while it pumps.
  std::thread other([&] {
    // This thread is not the main thread until pump() starts, so the task is queued rather than
    // run inline, and the pump below finds exactly one.
    ASSERT_TRUE(app.run_on_main_thread([] {}).ok());
    EXPECT_EQ(app.pump(), 1u);
  });
  other.join();
}

TEST(FakeApp, EventsFromOtherThreadsArriveWhenPumpedInOrderWithTasks) {
  FakeApp app;
  std::thread([&] {
    ASSERT_TRUE(app.emit("first", std::string("1")));
    // The inner emit runs while the main thread pumps, so it is recorded between "first" and
    // "third", which were queued around this task.
    ASSERT_TRUE(app.run_on_main_thread([&] { ASSERT_TRUE(app.emit("second", std::string("2"))); }));
    ASSERT_TRUE(app.emit_to_shown("third", ""));
  }).join();
  EXPECT_TRUE(app.events().empty());
  // Three entries were queued, but pump() counts tasks only, so the two events leave the result at
  // 1.
  EXPECT_EQ(app.pump(), 1u);
  auto events = app.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "first");
  EXPECT_EQ(events[1].name, "second");  // emitted on the main thread: at once
  EXPECT_EQ(events[2].name, "third");
  EXPECT_TRUE(events[2].shown_only);
  EXPECT_EQ(events[2].payload, nullptr);

  app.shutdown("loop gone");
  std::thread([&] { EXPECT_EQ(app.emit("late", std::string("1")).error(), "loop gone"); }).join();
}

TEST(FakeApp, ShutdownDropsQueuedTasksAndRefusesNewOnes) {
  FakeApp app;
  auto token = std::make_shared<int>(0);
  std::thread([&] { ASSERT_TRUE(app.run_on_main_thread([token] {}).ok()); }).join();
  app.shutdown("loop gone");
  // The queued closure held a second reference; a count of 1 shows shutdown destroyed the task
  // instead of merely leaving it unrun.
  EXPECT_EQ(token.use_count(), 1);
  // This is the main thread, where a task would otherwise run inline, so the refusal covers that
  // path too.
  Status refused = app.run_on_main_thread([] {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "loop gone");
}

TEST(FakeApp, CloseRequestDestroysUnlessRefused) {
  FakeApp app;
  std::vector<std::string> seen;
  app.set_window_event_handler([&](App&, WindowEvent& e) {
    seen.push_back(std::to_string(static_cast<int>(e.kind)) + e.label);
    if (e.kind == WindowEvent::Kind::CloseRequested && e.label == "keep") e.prevent_close = true;
  });
  ASSERT_TRUE(app.create_window(labelled("keep")).ok());
  ASSERT_TRUE(app.create_window(labelled("gone")).ok());

  EXPECT_TRUE(app.window("keep")->request_close().ok());
  EXPECT_TRUE(app.raise_window_event(WindowEvent::Kind::CloseRequested, "keep").prevent_close);
  // Taken before the close, since the registry no longer finds the label afterwards; the held
  // pointer allows the show() below on a destroyed window.
  auto gone = app.window("gone");
  EXPECT_TRUE(gone->request_close().ok());

  EXPECT_NE(app.window("keep"), nullptr);
  EXPECT_EQ(app.window("gone"), nullptr);
  EXPECT_FALSE(gone->show().ok());
  // The leading digit is the event kind: 0 for CloseRequested, 1 for Destroyed. "keep" was asked
  // twice and never destroyed.
  EXPECT_EQ(seen, (std::vector<std::string>{"0keep", "0keep", "0gone", "1gone"}));
}

TEST(FakeApp, InjectedFailuresAnswerWithTheirTextAndCount) {
  FakeApp app;
  // Limited to one creation: the first attempt gets the injected error, the second succeeds, and
  // the third fails on the duplicate label.
  app.fail_create_window("no display", "overlay-1", 1);
  app.fail_create_window("boom", "overlay-2", -1, /*raise=*/true);
  auto first = app.create_window(labelled("overlay-1"));
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "no display");
  EXPECT_TRUE(app.create_window(labelled("overlay-1")).ok());
  EXPECT_FALSE(app.create_window(labelled("overlay-1")).ok());  // label taken
  EXPECT_THROW((void)app.create_window(labelled("overlay-2")), std::runtime_error);

  auto w = app.fake_window("overlay-1");
  w->fail(Op::SetPosition, "refused", 2);
  EXPECT_EQ(w->set_position({5, 6}).error(), "refused");
  EXPECT_EQ(w->set_position({5, 6}).error(), "refused");
  EXPECT_TRUE(w->set_position({5, 6}).ok());
  EXPECT_EQ(w->state().position.x, 5);
  EXPECT_EQ(w->calls(), (std::vector<Op>{Op::SetPosition, Op::SetPosition, Op::SetPosition}));

  app.set_monitors({{"A", 1920, 0, 1920, 1080}, {"B", 0, 0, 1920, 1080}});
  // "A" is listed first, but "B" sits at the origin and so is the default primary.
  EXPECT_EQ(app.primary_monitor()->value().name, "B");
  // An explicit "none" differs from never calling set_primary: the query still succeeds, with an
  // empty optional.
  app.set_primary(std::nullopt);
  EXPECT_FALSE(app.primary_monitor()->has_value());
  app.fail_monitors("gone");
  EXPECT_EQ(app.monitors().error(), "gone");
}

TEST(FakeApp, RefusesEventNamesAsTheRealShellDoes) {
  FakeApp app;
  ASSERT_TRUE(app.create_window(labelled("main")).ok());
  const std::string error = R"(invalid event name "a\"b")";
  EXPECT_EQ(app.emit("a\"b", std::string("1")).error(), error);
  EXPECT_EQ(app.emit_to_shown("a\"b", "1").error(), error);
  // "main" exists, so the refusal can only come from the event name.
  EXPECT_EQ(app.emit_to("main", "a\"b", "1").error(), error);
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(app.emit("cursor-move", std::string("1")).ok());
}

}  // namespace
}  // namespace velix::shell::fake
