#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/frame_stream.h"

namespace velix::shell::gtk {

// The host's end of the overlay pages' frame stream (see shell/frame_stream.h):
// a local stream socket in a directory only this user can enter, accepting the
// program's web processes when they greet it with the key, on the main loop.
class FrameSocket {
 public:
  using Sink = std::function<void(const StreamFrame&)>;

  // Listens in a fresh private directory under `base`; nullptr and `why` when
  // it cannot (the pages then hand their frames over as messages).
  static std::unique_ptr<FrameSocket> open(const std::string& base, Sink sink, std::string& why);
  ~FrameSocket();
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const FrameKey& key() const { return key_; }

 private:
  struct Connection {
    FrameSocket* owner = nullptr;
    int fd = -1;
    guint source = 0;
    FrameStreamReader reader;
    explicit Connection(const FrameKey& key) : reader(key) {}
  };

  FrameSocket() = default;
  static gboolean on_accept(int fd, GIOCondition, gpointer self);
  static gboolean on_readable(int fd, GIOCondition condition, gpointer connection);
  void drop(Connection* connection);

  Sink sink_;
  FrameKey key_{};
  std::string dir_;
  std::string path_;
  int listen_fd_ = -1;
  guint listen_source_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace velix::shell::gtk
