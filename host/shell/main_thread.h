#pragma once

// Waiting for work handed to the main thread, which owns every window: the one
// waiter both shells and the program's own dispatch use.

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

inline constexpr const char* kMainThreadCallbackIncomplete =
    "main thread callback did not complete";

// Hands `work` (returning R, a Status or a Result) to `post` as a task and
// waits, without a time-out, for its result. Errors: the work's own, "failed to
// schedule on main thread: {error}" when `post` refuses the task, and "main
// thread callback did not complete" when the task is dropped unrun or the work
// throws before it produces a result.
template <class R, class Post, class Work>
R wait_for_main_thread(Post&& post, Work&& work) {
  auto channel = std::make_shared<std::promise<R>>();
  std::future<R> result = channel->get_future();
  // Only the task holds the sending end: dropping it unrun breaks the promise,
  // which releases this caller (so quitting can wait for every caller).
  Status posted = std::forward<Post>(post)(
      Task([channel = std::move(channel), work = std::forward<Work>(work)]() mutable {
        try {
          channel->set_value(work());
        } catch (...) {
          // Ends the wait at once, even if the shell keeps the spent task.
          channel->set_exception(std::current_exception());
        }
      }));
  if (!posted) return R::fail("failed to schedule on main thread: " + posted.error());
  try {
    return result.get();
  } catch (...) {
    // The work threw, or the task was dropped unrun (a broken promise).
    return R::fail(kMainThreadCallbackIncomplete);
  }
}

}  // namespace velix::shell
