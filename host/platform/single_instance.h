#pragma once

// One running copy per user and display: the first start holds an exclusive
// lock on a file in the user's runtime folder and listens on a Unix socket
// beside it; a later start finds the lock held and asks, through the socket,
// for the first copy to show itself. The system drops the lock when a process
// ends, however it ends, so a crash never leaves a stale one behind.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velix::platform {

struct InstancePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// "velix-<display>.lock" and "velix-<display>.sock" in `dir`. The display name
// loses its screen number (":0.0" and ":0" are one display) and every
// character outside letters, digits, '.', '-' and '_'.
InstancePaths instance_paths(const std::filesystem::path& dir, std::string_view display);

// Carries out a later start's request on behalf of the first copy; true when
// it succeeded.
using ShowHandler = std::function<bool()>;

class InstanceLock {
 public:
  // Creates the folder (private to the user) if needed and takes the lock, or
  // finds it held by a running copy. Fails when the lock file cannot be opened.
  static Result<std::unique_ptr<InstanceLock>> acquire(const InstancePaths& paths);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True for the first copy, which holds the lock.
  [[nodiscard]] bool held() const { return lock_held_; }

  // First copy: answers later starts on a background thread until this object
  // goes. Only processes of the same user are answered.
  Status serve(ShowHandler on_show);

  // Later copy: asks the first to show itself and waits up to `timeout` for the
  // answer (the first copy may still be starting).
  [[nodiscard]] Status ask_to_show(std::chrono::milliseconds timeout) const;

 private:
  struct Server;
  explicit InstanceLock(InstancePaths paths) : paths_(std::move(paths)) {}

  InstancePaths paths_;
  int lock_fd_ = -1;
  bool lock_held_ = false;
  int listen_fd_ = -1;
  std::string listen_error_;
  std::shared_ptr<Server> server_;
};

}  // namespace velix::platform
