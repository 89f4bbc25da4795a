/*
 * Passes tasks and page events from any thread to the main thread through one vector guarded by a
 * mutex. Queued calls end in push, which appends under the lock and then wakes the loop; drain
 * takes the whole batch and works through it unlocked. Calls made with on_main_thread set skip the
 * vector and so overtake whatever still waits in it.
 */
#include "shell/main_queue.h"

#include <algorithm>
#include <utility>

#include "shell/page_request.h"

namespace velix::shell {

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

Status MainQueue::run(Task task, bool on_main_thread) {
  if (!task) return Status::fail("no task");
  if (!on_main_thread) return push(Item{std::move(task), {}});
  {
    // Held only for the check: the task runs unlocked, so it can queue more without deadlocking on
    // mutex_.
    std::lock_guard lock(mutex_);
    if (ended_) return Status::fail(*ended_);
  }
  task();
  return {};
}

Status MainQueue::post(Task task) {
  if (!task) return Status::fail("no task");
  return push(Item{std::move(task), {}});
}

Status MainQueue::emit(std::string_view name, std::string_view payload_json, bool shown_only,
                       bool on_main_thread, const Deliver& deliver) {
  if (Status named = check_event_name(name); !named) return named;
  PageEvent event{std::string(name), payload_json.empty() ? "null" : std::string(payload_json),
                  shown_only};
  if (on_main_thread) {
    deliver(event);
    return {};
  }
  return push(Item{nullptr, std::move(event)});
}

Status MainQueue::push(Item item) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return Status::fail(*ended_);
    queue_.push_back(std::move(item));
    pending_.store(true, std::memory_order_release);
  }
  if (wake_) wake_();
  return {};
}

std::size_t MainQueue::drain(const Deliver& deliver) {
  std::vector<Item> batch;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the batch runs, so a push made by one of its tasks sets it again.
    pending_.store(false, std::memory_order_release);
    running_.swap(queue_);
    batch.swap(running_);
  }
  // A task may queue again; that lands in queue_, whose storage was swapped away.
  std::size_t ran = 0;
  for (auto& item : batch) {
    if (item.task) {
      item.task();
      ++ran;
    } else {
      deliver(item.event);
    }
  }
  // Destroys the finished items before locking but keeps the capacity, which running_ can take
  // back for the next drain.
  batch.clear();
  std::lock_guard lock(mutex_);
  if (running_.capacity() < batch.capacity()) running_.swap(batch);
  return ran;
}

std::size_t MainQueue::waiting_tasks() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(queue_.begin(), queue_.end(), [](const Item& i) { return bool(i.task); }));
}

std::size_t MainQueue::drop() {
  std::vector<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
    pending_.store(false, std::memory_order_release);
  }
  // Destroyed outside the lock: a task's captures may call back into the shell.
  return static_cast<std::size_t>(
      std::count_if(dropped.begin(), dropped.end(), [](const Item& i) { return bool(i.task); }));
}

void MainQueue::end(std::string error) {
  {
    std::lock_guard lock(mutex_);
    // Set before drop(), so a racing push either lands in time to be dropped or is refused.
    ended_ = std::move(error);
  }
  drop();
}

}  // namespace velix::shell
