/*
 * Runs each accepted call on a detached thread and counts it in `running_`. That count stands in
 * for joining: the threads use the runner through `this`, and the destructor waits in `stop()`
 * until the count is zero.
 */
#include "shell/command_runner.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace velix::shell {

CommandRunner::CommandRunner(App& app, CommandHandler handler, std::function<void()> thread_init)
    : app_(app), handler_(std::move(handler)), thread_init_(std::move(thread_init)) {}

CommandRunner::~CommandRunner() { stop(); }

Status CommandRunner::run(CommandCall call, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return fail("the application is shutting down");
    // Counted under the same lock as the check of `stopped_`; otherwise `stop()` could see zero
    // and return just before this thread starts.
    ++running_;
  }
  try {
    std::thread([this, call = std::move(call), done = std::move(done)]() mutable {
      if (thread_init_) thread_init_();
      Result<Json> result = fail("command " + call.command + " failed");
      try {
        if (handler_) result = handler_(app_, call);
      } catch (const std::exception& e) {
        result = fail("command " + call.command + " failed: " + e.what());
      } catch (...) {
        result = fail("command " + call.command + " failed");
      }
      // Refused once the loop has ended: nobody is left to answer.
      (void)app_.run_on_main_thread([done = std::move(done), result = std::move(result)]() mutable {
        done(std::move(result));
      });
      // Must stay the thread's last use of `this`, since the runner may be destroyed once the
      // count reaches zero.
      finished();
    }).detach();
  } catch (const std::system_error& e) {
    finished();
    return fail(std::string("could not start a command thread: ") + e.what());
  }
  return {};
}

void CommandRunner::finished() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

// Must not be called from a command body, which would wait for its own count to drop.
void CommandRunner::stop() {
  std::unique_lock lock(mutex_);
  stopped_ = true;
  idle_.wait(lock, [this] { return running_ == 0; });
}

std::size_t CommandRunner::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace velix::shell
