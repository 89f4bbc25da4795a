#pragma once

// The host's own background threads (the cursor feed, the watchdog): started
// through one owner and, when the program quits, told to stop and joined before
// anything they use is destroyed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace velix {

// What a background loop sleeps on: wait_for() returns true, at once, once stop()
// has been called.
class StopSignal {
 public:
  bool wait_for(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return stopped_; });
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  [[nodiscard]] bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Wakes the loop without stopping it, from any thread: a loop that sleeps
  // until something happens reads nudges(), checks its condition, then waits
  // with wait_for_nudge(), so a nudge between the check and the wait is not
  // lost.
  void nudge() const {
    {
      std::lock_guard lock(mutex_);
      ++nudges_;
    }
    changed_.notify_all();
  }
  [[nodiscard]] uint64_t nudges() const {
    std::lock_guard lock(mutex_);
    return nudges_;
  }
  // Waits until a nudge after `seen`, stop() or `duration`; true once stopped.
  bool wait_for_nudge(uint64_t seen, std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this, seen] { return stopped_ || nudges_ != seen; });
    return stopped_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopped_ = false;
  mutable uint64_t nudges_ = 0;
};

class HostThreads {
 public:
  HostThreads() = default;
  HostThreads(const HostThreads&) = delete;
  HostThreads& operator=(const HostThreads&) = delete;
  ~HostThreads() { stop_and_join(); }

  // Starts `body` on a thread of its own; it should return soon after the
  // signal is stopped. Fails when the system refuses the thread or the host is
  // already stopping.
  Status start(const std::string& what, std::function<void(const StopSignal&)> body) {
    std::lock_guard lock(mutex_);
    if (stop_.stopped()) return fail("failed to start " + what + ": the program is quitting");
    try {
      threads_.emplace_back([this, body = std::move(body)] { body(stop_); });
    } catch (const std::system_error& e) {
      return fail("failed to start " + what + ": " + e.what());
    }
    return {};
  }

  // Stops every loop and waits for its thread to end. Later calls do nothing.
  void stop_and_join() {
    stop_.stop();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) {
      if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
      if (t.joinable()) t.detach();
    }
  }

  [[nodiscard]] const StopSignal& signal() const { return stop_; }

 private:
  StopSignal stop_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace velix
