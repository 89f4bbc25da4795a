#pragma once

// Handing window work to the main thread, which owns every window: run and wait
// for a result, or post and go on.

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix {

inline constexpr const char* kMainThreadCallbackIncomplete =
    "main thread callback did not complete";

// Runs `work` (returning Result<T>) on the main thread and waits, without a
// time-out, for its result; on the main thread it runs at once. Errors: the
// work's own, "failed to schedule on main thread: {error}" when the shell
// refuses the task, and "main thread callback did not complete" when the task
// is dropped or the work throws before it produces a result.
template <class T, class Work>
Result<T> run_on_main_thread_and_wait(shell::App& app, Work&& work) {
  auto channel = std::make_shared<std::promise<Result<T>>>();
  std::future<Result<T>> result = channel->get_future();
  // Only the task holds the sending end: dropping it unrun breaks the promise.
  Status scheduled = app.run_on_main_thread(
      [channel = std::move(channel), work = std::forward<Work>(work)]() mutable {
        try {
          channel->set_value(work());
        } catch (...) {
          // Ends the wait at once, even if the shell keeps the spent task.
          channel->set_exception(std::current_exception());
        }
      });
  if (!scheduled) {
    return Result<T>::fail("failed to schedule on main thread: " + scheduled.error());
  }
  try {
    return result.get();
  } catch (...) {
    // The work threw, or the task was dropped unrun (a broken promise).
    return Result<T>::fail(kMainThreadCallbackIncomplete);
  }
}

// Hands `task` to the main thread and returns at once; on the main thread it
// runs at once. The error is the shell's refusal.
inline Status post_to_main_thread(shell::App& app, shell::Task task) {
  return app.run_on_main_thread(std::move(task));
}

}  // namespace velix
