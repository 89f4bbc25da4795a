#pragma once

// How command bodies run: each call on a thread of its own, because a body may
// hand work to the main thread (which delivers the calls) and wait for it. The
// thread runs the shell's thread set-up first (the crash handler's stack), turns
// an exception into the call's error and hands the answer back to the main
// thread. stop() lets no new call start and waits for the running ones.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

class CommandRunner {
 public:
  using Done = std::function<void(Result<Json>)>;

  CommandRunner(App& app, CommandHandler handler, std::function<void()> thread_init);
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Starts the call on its own thread; `done` then runs on the main thread with
  // the result. When the main thread's loop has ended by then, the answer is
  // dropped. Fails when the runner is stopped or the thread cannot start.
  Status run(CommandCall call, Done done);

  // Refuses new calls and waits for every running one to end. A body waiting
  // for the main thread ends once the shell drops its queued tasks, so a shell
  // stops its task queue first.
  void stop();

  [[nodiscard]] std::size_t running() const;

 private:
  void finished();

  App& app_;
  CommandHandler handler_;
  std::function<void()> thread_init_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  bool stopped_ = false;
};

}  // namespace velix::shell
