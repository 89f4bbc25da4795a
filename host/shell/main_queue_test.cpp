/*
 * Checks the queue's order, its counts and its refusals on a single thread. No worker is started:
 * the on_main_thread argument alone selects the queued or the immediate path, which keeps the
 * results deterministic. The Loop fixture records tasks and delivered events in one list, so a
 * comparison with that list proves their order relative to each other.
 */
#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velix::shell {
namespace {

// The queue as a shell holds it: what reached the pages and the main thread,
// in order, and how often the loop was woken.
struct Loop {
  std::vector<std::string> seen;
  int wakes = 0;
  // The wake callback holds a pointer to this Loop, which therefore has to stay in place; the
  // queue's deleted copy constructor keeps it from being copied or moved.
  MainQueue queue{[this] { ++wakes; }};

  MainQueue::Deliver deliver() {
    return [this](const PageEvent& e) {
      // An event becomes one string of name, payload and an optional mark, such as "settings null"
      // for an empty payload.
      seen.push_back(e.name + " " + e.payload_json + (e.shown_only ? " shown" : ""));
    };
  }
  Task task(std::string name) {
    return [this, name = std::move(name)] { seen.push_back(name); };
  }
  Status emit_from_worker(const std::string& name, const std::string& payload,
                          bool shown_only = false) {
    return queue.emit(name, payload, shown_only, /*on_main_thread=*/false, deliver());
  }
};

TEST(MainQueue, TasksAndEventsFromOtherThreadsWaitAndArriveInTheirOrder) {
  Loop loop;
  ASSERT_TRUE(loop.emit_from_worker("cursor-move", R"({"x":1})", true));
  ASSERT_TRUE(loop.queue.run(loop.task("reconcile"), /*on_main_thread=*/false));
  ASSERT_TRUE(loop.emit_from_worker("settings", ""));
  ASSERT_TRUE(loop.queue.post(loop.task("watchdog")));
  EXPECT_TRUE(loop.seen.empty());
  EXPECT_TRUE(loop.queue.pending());
  EXPECT_EQ(loop.queue.waiting_tasks(), 2u);
  // Each of the four pushes wakes the loop, even when something is already waiting.
  EXPECT_EQ(loop.wakes, 4);

  // Four entries are drained, but the result counts the two tasks only.
  EXPECT_EQ(loop.queue.drain(loop.deliver()), 2u);
  EXPECT_EQ(loop.seen, (std::vector<std::string>{R"(cursor-move {"x":1} shown)", "reconcile",
                                                 "settings null", "watchdog"}));
  EXPECT_FALSE(loop.queue.pending());
}

TEST(MainQueue, WhatADrainedTaskQueuesWaitsForTheNextDrain) {
  Loop loop;
  ASSERT_TRUE(loop.queue.post([&] {
    loop.seen.push_back("first");
    ASSERT_TRUE(loop.queue.post(loop.task("second")));
    ASSERT_TRUE(loop.emit_from_worker("late", "2"));
  }));
  // The task queues a task and an event while the batch runs; both stay behind, and pending()
  // turns true again after the drain had cleared it.
  EXPECT_EQ(loop.queue.drain(loop.deliver()), 1u);
  EXPECT_EQ(loop.seen, (std::vector<std::string>{"first"}));
  EXPECT_TRUE(loop.queue.pending());
  // One again: "second" is a task, "late" an event.
  EXPECT_EQ(loop.queue.drain(loop.deliver()), 1u);
  EXPECT_EQ(loop.seen, (std::vector<std::string>{"first", "second", "late 2"}));
}

TEST(MainQueue, TheMainThreadIsServedAtOnce) {
  Loop loop;
  ASSERT_TRUE(loop.queue.run(loop.task("inline"), /*on_main_thread=*/true));
  ASSERT_TRUE(loop.queue.emit("state", "{}", false, /*on_main_thread=*/true, loop.deliver()));
  EXPECT_EQ(loop.seen, (std::vector<std::string>{"inline", "state {}"}));
  EXPECT_FALSE(loop.queue.pending());
  // Nothing entered the queue, so there was nothing to wake the loop for.
  EXPECT_EQ(loop.wakes, 0);
}

TEST(MainQueue, RefusesBadEventNamesAndEmptyTasksBeforeQueuing) {
  Loop loop;
  // Both paths have to refuse alike, since the checks come before the choice between running now
  // and queuing.
  for (bool on_main : {true, false}) {
    Status named = loop.queue.emit("a b", "1", false, on_main, loop.deliver());
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error(), R"(invalid event name "a b")");
    EXPECT_EQ(loop.queue.run(nullptr, on_main).error(), "no task");
  }
  EXPECT_EQ(loop.queue.post(nullptr).error(), "no task");
  EXPECT_FALSE(loop.queue.pending());
  EXPECT_TRUE(loop.seen.empty());
}

TEST(MainQueue, AnEndedLoopDropsWhatWaitsAndRefusesMore) {
  Loop loop;
  auto held = std::make_shared<int>(0);
  // The capture raises the use count to 2; it falls back to 1 only when the queue destroys the
  // task.
  ASSERT_TRUE(loop.queue.post([held] {}));
  ASSERT_TRUE(loop.emit_from_worker("cursor-move", "1"));
  loop.queue.end();
  // The dropped task is destroyed, which releases whoever waits on it.
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_FALSE(loop.queue.pending());

  EXPECT_EQ(loop.queue.post(loop.task("late")).error(), "the event loop has ended");
  // An ended queue refuses even the main thread's run, which would otherwise not touch the queue.
  EXPECT_EQ(loop.queue.run(loop.task("late"), true).error(), "the event loop has ended");
  EXPECT_EQ(loop.queue.run(loop.task("late"), false).error(), "the event loop has ended");
  EXPECT_EQ(loop.emit_from_worker("cursor-move", "2").error(), "the event loop has ended");
  EXPECT_EQ(loop.queue.drain(loop.deliver()), 0u);
  EXPECT_TRUE(loop.seen.empty());

  // A null wake is allowed because push tests it before the call; here the refusal returns even
  // earlier.
  MainQueue other{nullptr};
  other.end("loop gone");
  EXPECT_EQ(other.post([] {}).error(), "loop gone");
}

TEST(MainQueue, DropCountsTheTasksItDestroys) {
  Loop loop;
  ASSERT_TRUE(loop.queue.post(loop.task("a")));
  ASSERT_TRUE(loop.emit_from_worker("e", "1"));
  ASSERT_TRUE(loop.queue.post(loop.task("b")));
  // Three entries are dropped, and the event between the two tasks is left out of the count.
  EXPECT_EQ(loop.queue.drop(), 2u);
  EXPECT_EQ(loop.queue.drain(loop.deliver()), 0u);
  EXPECT_TRUE(loop.seen.empty());
  // Unlike the end, a drop leaves the queue open.
  EXPECT_TRUE(loop.queue.post(loop.task("c")));
}

}  // namespace
}  // namespace velix::shell
