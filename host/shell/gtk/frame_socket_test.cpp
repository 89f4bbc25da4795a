#include "shell/gtk/frame_socket.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace velix::shell::gtk {
namespace {

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

void send_all(int fd, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

template <class T>
void append(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

std::vector<uint8_t> greeting(const FrameKey& key) {
  FrameHello hello;
  hello.key = key;
  std::vector<uint8_t> out;
  append(out, hello);
  return out;
}

std::vector<uint8_t> frame(uint64_t page, int side, uint8_t fill) {
  FrameHeader h;
  h.page = page;
  h.x = 1;
  h.y = 2;
  h.width = side;
  h.height = side;
  std::vector<uint8_t> out;
  append(out, h);
  out.insert(out.end(), static_cast<size_t>(side) * static_cast<size_t>(side) * 4, fill);
  return out;
}

// Runs the default main context until `done` or until nothing is left to do
// for a while: each step waits only for the socket's own events.
template <class F>
void run_until(F done) {
  for (int idle = 0; !done() && idle < 200;) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      ++idle;
      g_usleep(5000);
    }
  }
}

TEST(FrameSocket, TakesFramesFromAGreetedPeerOnlyAndLeavesNoFilesBehind) {
  gchar* made = g_dir_make_tmp("velix-frame-socket-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  g_free(made);
  std::vector<std::pair<uint64_t, size_t>> taken;
  std::string why;
  std::string path;
  {
    auto socket = FrameSocket::open(
        dir, [&](const StreamFrame& f) { taken.emplace_back(f.page, f.rgba.size()); }, why);
    ASSERT_TRUE(socket) << why;
    path = socket->path();
    EXPECT_EQ(path.rfind(dir, 0), 0u);

    // A peer without the key is dropped before any frame of its own counts.
    FrameKey wrong = socket->key();
    wrong[0] ^= 0xff;
    const int stranger = connect_to(path);
    auto bytes = greeting(wrong);
    const auto f = frame(9, 2, 0x7f);
    bytes.insert(bytes.end(), f.begin(), f.end());
    send_all(stranger, bytes);

    // The program's own web process: a small frame, then one larger than a
    // socket buffer, which arrives over several reads.
    const int peer = connect_to(path);
    auto good = greeting(socket->key());
    const auto small = frame(4, 3, 1);
    const auto large = frame(5, 700, 2);
    good.insert(good.end(), small.begin(), small.end());
    send_all(peer, good);
    size_t sent = 0;
    run_until([&] { return taken.size() == 1; });
    while (sent < large.size()) {
      const ssize_t n =
          write(peer, large.data() + sent, std::min<size_t>(large.size() - sent, 65536));
      ASSERT_GT(n, 0);
      sent += static_cast<size_t>(n);
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
    }
    run_until([&] { return taken.size() == 2; });
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], std::make_pair(uint64_t{4}, size_t{3} * 3 * 4));
    EXPECT_EQ(taken[1], std::make_pair(uint64_t{5}, size_t{700} * 700 * 4));

    // The stranger's connection was closed by the host.
    char byte = 0;
    run_until([&] { return recv(stranger, &byte, 1, MSG_DONTWAIT) == 0; });
    EXPECT_EQ(recv(stranger, &byte, 1, MSG_DONTWAIT), 0);
    close(stranger);
    close(peer);
  }
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(g_rmdir(dir.c_str()), 0) << "the socket's own folder is gone, the base is empty";
}

}  // namespace
}  // namespace velix::shell::gtk
