/*
 * Lets one process per user and display hold a lock file, and carries a one-line request from
 * later processes to it over a Unix socket. acquire() tries the lock without waiting; the winner
 * replaces any old socket file and listens at once, and serve() then answers clients on a detached
 * thread. The loser gets an object with neither lock nor listener and calls ask_to_show(), which
 * retries the connection until its deadline, sends the request and reads one line back. The
 * destructor removes the socket before it releases the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/single_instance.h"

namespace velix::platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both sides read with read_line(), so each message must end in a line break.
constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kDone = "ok\n";
constexpr std::string_view kFailed = "failed\n";
// A later start that connects and then says nothing must not hold up the next.
constexpr int kClientSeconds = 2;

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Replaces byte for byte, so '/' becomes '_' and the result cannot add a folder to the path.
std::string sanitize(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminating zero must fit too, so a text exactly as long as sun_path is already too long.
  if (text.size() >= sizeof(address.sun_path)) {
    return Result<sockaddr_un>::fail("socket path too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// A zero timeval would mean no time limit at all, so anything under 1000 microseconds is raised to
// that. 1500 ms becomes 1 second and 500000 microseconds.
void set_timeout(int fd, int option, Clock::duration duration) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(std::max<int64_t>(micros, 1000) / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(std::max<int64_t>(micros, 1000) % 1000000);
  setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // Without MSG_NOSIGNAL, a peer that has hung up would raise SIGPIPE, which by default ends the
    // process. On failure errno is left for the caller to report.
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One line of at most `limit` bytes, without its line break; fails on a time-out,
// an early end or a longer line.
Result<std::string> read_line(int fd, size_t limit) {
  std::string line;
  char c = 0;
  while (true) {
    // Reads one byte at a time, so nothing after the line break is consumed. A time-out shows up
    // as EAGAIN, whose text ask_to_show() looks for.
    const ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<std::string>::fail(errno_text(errno));
    if (n == 0) return Result<std::string>::fail("connection closed");
    if (c == '\n') return line;
    if (line.size() >= limit) return Result<std::string>::fail("line too long");
    line += c;
  }
}

// Compares the peer's user id, as the kernel reports it, with this process's effective one; a
// failed query counts as a different user.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

}  // namespace

// Shared with the serving thread, which may outlive the lock object briefly.
struct InstanceLock::Server {
  // Atomic because the destructor sets it while the serving thread reads it.
  std::atomic<bool> stopping{false};
};

// Splits at the last colon: ":0.0" gives the key "0", "host:10.0" gives "host_10", and a name
// without a colon, such as "wayland-0", is used whole. An empty key becomes "default".
InstancePaths instance_paths(const fs::path& dir, std::string_view display) {
  std::string key;
  if (const auto colon = display.rfind(':'); colon != std::string_view::npos) {
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    const std::string_view host = display.substr(0, colon);
    key = host.empty() ? sanitize(number) : sanitize(host) + "_" + sanitize(number);
  } else {
    key = sanitize(display);
  }
  if (key.empty()) key = "default";
  return {dir / ("velix-" + key + ".lock"), dir / ("velix-" + key + ".sock")};
}

Result<std::unique_ptr<InstanceLock>> InstanceLock::acquire(const InstancePaths& paths) {
  using R = Result<std::unique_ptr<InstanceLock>>;
  std::error_code error;
  const fs::path dir = paths.lock.parent_path();
  if (!fs::is_directory(dir, error)) {
    fs::create_directories(dir, error);
    if (error) return R::fail("cannot create " + dir.string() + ": " + error.message());
    // Only a folder created here is narrowed to its owner; an existing one keeps its permissions.
    fs::permissions(dir, fs::perms::owner_all, error);
  }
  std::unique_ptr<InstanceLock> lock(new InstanceLock(paths));
  // O_CLOEXEC matters for the lock: flock() belongs to the open file, so a started program that
  // inherited the descriptor would keep it held after this copy ended. O_NOFOLLOW refuses a
  // symbolic link as the lock file.
  lock->lock_fd_ = open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock->lock_fd_ < 0) {
    return R::fail("cannot open " + paths.lock.string() + ": " + errno_text(errno));
  }
  if (flock(lock->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    // Another copy holds the lock. The caller gets an object with held() false, and the file keeps
    // the holder's process id.
    if (errno == EWOULDBLOCK) return lock;
    return R::fail("cannot lock " + paths.lock.string() + ": " + errno_text(errno));
  }
  lock->lock_held_ = true;
  // The process id, for a person who wonders which copy holds it.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Written only once the lock is held; truncating first keeps digits of a longer old id from
  // remaining.
  if (ftruncate(lock->lock_fd_, 0) == 0) (void)!write(lock->lock_fd_, pid.data(), pid.size());

  // Listen at once, so a later start that comes while this one is still starting
  // waits in the queue instead of finding nobody.
  auto address = socket_address(paths.socket);
  if (!address) {
    // From here on a failure does not give up the lock. The reason is stored for serve() to
    // return, and the copy stays the first one.
    lock->listen_error_ = address.error();
    return lock;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lock->listen_error_ = "cannot create a socket: " + errno_text(errno);
    return lock;
  }
  // Whatever is there was left by a copy that ended: this one holds the lock.
  unlink(paths.socket.c_str());
  // bind() creates the socket file under this mask, so group and others get no access to it. The
  // mask belongs to the whole process and is put back straight after.
  const mode_t old_mask = umask(0077);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un));
  const int bind_error = errno;
  umask(old_mask);
  if (bound != 0 || listen(fd, 8) != 0) {
    lock->listen_error_ =
        "cannot listen on " + paths.socket.string() + ": " + errno_text(bound ? bind_error : errno);
    close(fd);
    return lock;
  }
  lock->listen_fd_ = fd;
  return lock;
}

// The lock goes last: were it released before the unlink, a new copy could already have made its
// own socket at that path, and this would remove it.
InstanceLock::~InstanceLock() {
  if (listen_fd_ >= 0) {
    if (server_) server_->stopping = true;
    unlink(paths_.socket.c_str());
    // Wakes the serving thread's accept; it then sees `stopping` and ends.
    shutdown(listen_fd_, SHUT_RDWR);
    // Once serve() has started the thread, the thread closes this descriptor. Closing it here
    // could let the number be reused while the thread still calls accept4() on it.
    if (!server_) close(listen_fd_);
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

Status InstanceLock::serve(ShowHandler on_show) {
  if (!lock_held_) return Status::fail("another copy holds the instance lock");
  if (listen_fd_ < 0) return Status::fail(listen_error_);
  if (server_) return Status::fail("already answering later starts");
  server_ = std::make_shared<Server>();
  try {
    // Captures the descriptor and shared state by value, not `this`, since the thread is detached
    // and can outlive the object. `on_show` runs on this thread, one client at a time; others wait
    // in the listen queue.
    std::thread([fd = listen_fd_, server = server_, on_show = std::move(on_show)] {
      while (!server->stopping) {
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          if (server->stopping ||
              (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM)) {
            break;
          }
          // Descriptors or memory ran out, which may pass; the pause keeps the loop from spinning
          // until then.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          continue;
        }
        if (same_user(client)) {
          set_timeout(client, SO_RCVTIMEO, std::chrono::seconds(kClientSeconds));
          set_timeout(client, SO_SNDTIMEO, std::chrono::seconds(kClientSeconds));
          auto request = read_line(client, 64);
          if (request && *request + "\n" == kShowRequest) {
            (void)write_all(client, on_show() ? kDone : kFailed);
          } else if (request) {
            (void)write_all(client, "unknown request\n");
          }
        }
        close(client);
      }
      close(fd);
    }).detach();
  } catch (const std::system_error& e) {
    // Clearing this tells the destructor that no thread owns the listening descriptor, so it
    // closes it itself.
    server_.reset();
    return Status::fail(std::string("cannot start the instance thread: ") + e.what());
  }
  return {};
}

Status InstanceLock::ask_to_show(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  auto address = socket_address(paths_.socket);
  if (!address) return Status::fail(address.error());
  int fd = -1;
  while (true) {
    // Each attempt uses a new socket, as one whose connect() failed cannot be relied on for
    // another try. The deadline is checked after an attempt, so even a zero timeout tries once.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Status::fail("cannot create a socket: " + errno_text(errno));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0) break;
    const int error = errno;
    close(fd);
    // The first copy holds the lock but is not listening yet.
    const bool not_yet = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
    if (!not_yet || Clock::now() >= deadline) {
      return Status::fail("cannot reach it at " + paths_.socket.string() + ": " +
                          errno_text(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The connection may succeed just as the deadline passes; at least 1 ms is kept so the limit is
  // never zero or negative.
  const auto left =
      std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1));
  set_timeout(fd, SO_SNDTIMEO, left);
  set_timeout(fd, SO_RCVTIMEO, left);
  // Stays a success unless a branch below replaces it, which happens for everything but an "ok"
  // reply.
  Status answer;
  if (!write_all(fd, kShowRequest)) {
    answer = Status::fail("cannot send the request: " + errno_text(errno));
  } else if (auto reply = read_line(fd, 64); !reply) {
    answer = Status::fail(reply.error() == errno_text(EAGAIN) ? "it did not answer in time"
                                                              : "no answer: " + reply.error());
  } else if (*reply + "\n" != kDone) {
    answer = Status::fail("it could not show its settings window");
  }
  close(fd);
  return answer;
}

}  // namespace velix::platform
