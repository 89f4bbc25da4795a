/*
 * Accepts the web processes' connections on the main loop and passes the frames read from them to
 * the sink. open sets up the key, the private directory and the listening socket; on_accept then
 * gives each client of the same user a Connection with its own reader and event source, and
 * on_readable feeds that reader. A connection goes when its stream fails or ends, or with the
 * FrameSocket itself, whose destructor also removes the socket file and directory.
 */
#include "shell/gtk/frame_socket.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace velix::shell::gtk {

namespace {

// How much one turn of the main loop reads from a connection before other
// sources get theirs: a few full-screen frames.
constexpr size_t kReadBudget = size_t{32} << 20;

// getrandom may return fewer bytes than asked or be interrupted, so it runs until the key is full.
// On failure errno is left for the caller's message.
bool fill_random(FrameKey& key) {
  size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = getrandom(key.data() + got, key.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<FrameSocket> FrameSocket::open(const std::string& base, Sink sink,
                                               std::string& why) {
  // Made first, so each early return below runs the destructor, which undoes just the steps whose
  // members are already set.
  std::unique_ptr<FrameSocket> s(new FrameSocket());
  s->sink_ = std::move(sink);
  if (!fill_random(s->key_)) {
    why = std::string("no random key: ") + std::strerror(errno);
    return nullptr;
  }
  std::string dir = base + "/velix-frames-XXXXXX";
  if (g_mkdtemp_full(dir.data(), 0700) == nullptr) {
    why = "cannot make " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  s->dir_ = dir;
  s->path_ = dir + "/socket";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating zero needs a place too: with the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 do not.
  if (s->path_.size() >= sizeof addr.sun_path) {
    why = "the socket path is too long: " + s->path_;
    return nullptr;
  }
  std::memcpy(addr.sun_path, s->path_.c_str(), s->path_.size() + 1);
  s->listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s->listen_fd_ < 0 ||
      bind(s->listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s->listen_fd_, 8) != 0) {
    why = "cannot listen on " + s->path_ + ": " + std::strerror(errno);
    return nullptr;
  }
  s->listen_source_ = g_unix_fd_add(s->listen_fd_, G_IO_IN, on_accept, s.get());
  return s;
}

// Event sources go before their descriptors are closed, so the main loop never polls a closed one.
// The file goes before the directory, as rmdir removes only an empty one.
FrameSocket::~FrameSocket() {
  for (auto& c : connections_) {
    if (c->source != 0) g_source_remove(c->source);
    close(c->fd);
  }
  if (listen_source_ != 0) g_source_remove(listen_source_);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (!path_.empty()) g_unlink(path_.c_str());
  if (!dir_.empty()) g_rmdir(dir_.c_str());
}

gboolean FrameSocket::on_accept(int fd, GIOCondition, gpointer self) {
  auto* s = static_cast<FrameSocket*>(self);
  for (;;) {
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    // Only this user's processes; the key then tells ours from the rest.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
      close(client);
      continue;
    }
    auto c = std::make_unique<Connection>(s->key_);
    c->owner = s;
    c->fd = client;
    // The raw pointer stays valid when connections_ grows, because the vector moves the unique_ptr
    // and not the Connection.
    c->source = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                              on_readable, c.get());
    s->connections_.push_back(std::move(c));
  }
  return G_SOURCE_CONTINUE;
}

gboolean FrameSocket::on_readable(int fd, GIOCondition, gpointer connection) {
  auto* c = static_cast<Connection*>(connection);
  // Shared by all connections on the thread, as a reader copies whatever it keeps. The sink must
  // not run the main loop itself: another connection's read would overwrite the pixels it is
  // looking at.
  static thread_local std::array<uint8_t, size_t{256} * 1024> chunk;
  size_t read_now = 0;
  while (read_now < kReadBudget) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n > 0) {
      read_now += static_cast<size_t>(n);
      if (Status s = c->reader.feed({chunk.data(), static_cast<size_t>(n)}, c->owner->sink_); !s) {
        g_printerr("[shell] a frame stream was closed: %s\n", s.error().c_str());
        // Returning G_SOURCE_REMOVE already removes the source, so 0 stops drop from removing it a
        // second time. drop frees c, which must not be used afterwards.
        c->source = 0;
        c->owner->drop(c);
        return G_SOURCE_REMOVE;
      }
      continue;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    // The web process went away (or the connection failed).
    c->source = 0;
    c->owner->drop(c);
    return G_SOURCE_REMOVE;
  }
  // The budget is used up; bytes still waiting make the source ready again on the next turn.
  return G_SOURCE_CONTINUE;
}

void FrameSocket::drop(Connection* connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
  if ((*it)->source != 0) g_source_remove((*it)->source);
  close((*it)->fd);
  connections_.erase(it);
}

}  // namespace velix::shell::gtk
