/*
 * Checks both ways of handing work to the main thread against a fake shell whose queue moves only
 * when a test pumps it, drops it or shuts it down. The test thread plays the main thread, so a
 * call made directly runs inline, while a call from a worker has to be queued. The cases follow a
 * result or an error back to the caller when the work succeeds, fails, throws, is dropped or is
 * refused.
 */
#include "common/dispatch.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "shell/fake/fake_shell.h"

namespace velix {
namespace {

using shell::fake::FakeApp;

// Runs `call` on a worker thread while the test thread plays the main loop.
template <class T>
Result<T> from_worker(FakeApp& app, std::function<Result<T>()> call,
                      const std::function<void()>& main_loop) {
  // A deferred launch would run the call inside get() on the test thread, where it counts as the
  // main thread and never queues; async forces a real worker.
  auto pending = std::async(std::launch::async, std::move(call));
  // Has to come before get(): the worker waits without a time-out for its queued task, so
  // collecting the result first would deadlock.
  main_loop();
  return pending.get();
}

TEST(RunOnMainThreadAndWait, RunsAtOnceOnTheMainThread) {
  FakeApp app;
  bool ran = false;
  auto result = run_on_main_thread_and_wait<int>(app, [&]() -> Result<int> {
    ran = true;
    // Nested dispatch from the main thread runs inline instead of blocking.
    return run_on_main_thread_and_wait<int>(app, [] { return Result<int>(41); }).value() + 1;
  });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, 42);
  EXPECT_TRUE(ran);
  // The inner 41 plus 1 gave 42 with nothing left queued, so both levels ran inline.
  EXPECT_EQ(app.pending_tasks(), 0u);
}

TEST(RunOnMainThreadAndWait, WorkerWaitsForTheMainThreadAndGetsItsResult) {
  FakeApp app;
  std::thread::id ran_on;
  auto result = from_worker<std::string>(
      app,
      [&] {
        return run_on_main_thread_and_wait<std::string>(app, [&]() -> Result<std::string> {
          ran_on = std::this_thread::get_id();
          return Result<std::string>::fail("overlay state lock poisoned");
        });
      },
      [&] { EXPECT_EQ(app.pump_wait(), 1u); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "overlay state lock poisoned");  // the work's own error, unchanged
  // The id was stored while this thread pumped the queue, so a match shows the work did not run on
  // the worker.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(RunOnMainThreadAndWait, IncompleteWhenTheWorkThrowsOrTheTaskIsDropped) {
  FakeApp app;
  // Shared by both paths: called directly it throws inline, called through the worker it throws
  // inside the pump, and both must give the same error.
  auto throwing = [&] {
    return run_on_main_thread_and_wait<int>(
        app, []() -> Result<int> { throw std::runtime_error("boom"); });
  };
  // On the main thread and from a worker.
  auto inline_result = throwing();
  ASSERT_FALSE(inline_result.ok());
  EXPECT_EQ(inline_result.error(), "main thread callback did not complete");
  auto queued = from_worker<int>(app, throwing, [&] { app.pump_wait(); });
  ASSERT_FALSE(queued.ok());
  EXPECT_EQ(queued.error(), "main thread callback did not complete");

  auto dropped = from_worker<int>(
      app, [&] { return run_on_main_thread_and_wait<int>(app, [] { return Result<int>(1); }); },
      [&] {
        while (app.pending_tasks() == 0) std::this_thread::yield();
        // Dropping before the worker has posted would remove nothing and leave it waiting for
        // good, hence the loop above.
        EXPECT_EQ(app.drop_pending(), 1u);
      });
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error(), "main thread callback did not complete");
}

TEST(RunOnMainThreadAndWait, RefusedOnceTheLoopHasEnded) {
  FakeApp app;
  app.shutdown("event loop is not running");
  bool ran = false;
  auto result = run_on_main_thread_and_wait<int>(app, [&] {
    ran = true;
    return Result<int>(1);
  });
  ASSERT_FALSE(result.ok());
  // The waiting form puts its own prefix before the shell's refusal; posting, checked below,
  // returns the refusal unchanged.
  EXPECT_EQ(result.error(), "failed to schedule on main thread: event loop is not running");
  EXPECT_FALSE(ran);
  Status posted = post_to_main_thread(app, [&] { ran = true; });
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error(), "event loop is not running");
}

TEST(PostToMainThread, ReturnsAtOnceAndRunsInOrder) {
  FakeApp app;
  std::vector<int> order;
  // Posting from the test thread would run each task at once, so a worker is needed to see them
  // queue. Joining first means all three posts are done before the empty check, and `i` is
  // captured by value because the tasks outlive the loop.
  std::thread([&] {
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(post_to_main_thread(app, [&, i] { order.push_back(i); }));
  }).join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(app.pump(), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace velix
