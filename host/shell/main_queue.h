#pragma once

// The main thread's queue, the one both shells use: tasks handed over from any
// thread and events for the pages emitted from any thread wait here, in the
// order they came, until the main thread drains them. A caller that already is
// the main thread is served at once. Once the loop has ended the queue refuses
// everything and drops what still waits (destroying a task unrun releases a
// caller that waits for it).

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

inline constexpr const char* kEventLoopEnded = "the event loop has ended";

// An event for the pages, as it was emitted.
struct PageEvent {
  std::string name;
  std::string payload_json;  // "null" when it was emitted empty
  bool shown_only = false;   // for the shown windows' pages only
};

class MainQueue {
 public:
  // Hands one event to the pages; called on the main thread.
  using Deliver = std::function<void(const PageEvent&)>;

  // `wake` tells the main thread's loop that something waits; it is called on
  // the queuing thread, outside the queue's lock.
  explicit MainQueue(std::function<void()> wake);
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Runs `task` now when `on_main_thread`, otherwise queues it. Errors: "no
  // task", and the end error once the loop has ended.
  Status run(Task task, bool on_main_thread);
  // Queues `task` whatever the calling thread.
  Status post(Task task);
  // An event for every page (or every shown window's page): the name is
  // checked first ("invalid event name …"); on the main thread it is
  // delivered at once, otherwise queued (refused once the loop has ended).
  Status emit(std::string_view name, std::string_view payload_json, bool shown_only,
              bool on_main_thread, const Deliver& deliver);

  // Runs the tasks and delivers the events queued before the call, oldest
  // first; what they queue in turn waits for the next drain. Main thread only.
  // Returns how many tasks ran.
  std::size_t drain(const Deliver& deliver);
  // Whether anything waits (cheap, for the loop's wake-up checks).
  [[nodiscard]] bool pending() const { return pending_.load(std::memory_order_acquire); }
  [[nodiscard]] std::size_t waiting_tasks() const;

  // Drops what waits unrun; returns how many tasks were dropped.
  std::size_t drop();
  // The loop has ended: what waits is dropped and everything is refused from
  // now on with `error`.
  void end(std::string error = kEventLoopEnded);

 private:
  struct Item {
    Task task;  // empty for an event
    PageEvent event;
  };
  Status push(Item item);

  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::vector<Item> queue_;
  // The batch being drained; kept so its storage is reused by the next one.
  std::vector<Item> running_;
  std::optional<std::string> ended_;
  std::atomic<bool> pending_{false};
};

}  // namespace velix::shell
