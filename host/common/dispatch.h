#pragma once

// Handing window work to the main thread, which owns every window: run and wait
// for a result, or post and go on.

#include <utility>

#include "shell/main_thread.h"
#include "shell/result.h"
#include "shell/shell.h"

namespace velix {

// Runs `work` (returning Result<T>) on the main thread and waits, without a
// time-out, for its result; on the main thread it runs at once. The errors are
// those of shell::wait_for_main_thread.
template <class T, class Work>
Result<T> run_on_main_thread_and_wait(shell::App& app, Work&& work) {
  return shell::wait_for_main_thread<Result<T>>(
      [&app](shell::Task task) { return app.run_on_main_thread(std::move(task)); },
      std::forward<Work>(work));
}

// Hands `task` to the main thread and returns at once; on the main thread it
// runs at once. The error is the shell's refusal.
inline Status post_to_main_thread(shell::App& app, shell::Task task) {
  return app.run_on_main_thread(std::move(task));
}

}  // namespace velix
