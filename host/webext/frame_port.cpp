// Loaded by WebKit into each of the program's web processes. It hands every
// page the host's events (page_events.cpp) and gives the overlay pages one
// function,
//
//   __VELIX_FRAME_PORT__(x, y, width, height, pixels[, more]) -> bool
//
// which writes a frame's changed rectangle (a Uint8ClampedArray of RGBA
// pixels, as getImageData returns them) straight onto the host's frame socket.
// With `more`, the rectangle is held until the next call without it, and all
// go in one write: a frame of many rectangles wakes the host once. It returns
// false when the frame could not be sent; the page then hands that frame over
// as a message instead. The socket's path and key come from the
// host as this module's start-up data; the host takes frames only after the
// key, and only for the pages of its transparent windows.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shell/frame_stream.h"
#include "webext/page_events.h"

namespace {

using velix::shell::FrameHeader;
using velix::shell::FrameHello;
using velix::shell::FrameKey;

constexpr const char* kPortName = "__VELIX_FRAME_PORT__";
// Only the overlay page gets the function.
constexpr const char* kPagePrefix = "velix://localhost/overlay.html";

// One per web process, for the life of the process.
struct Port {
  std::string path;
  FrameKey key{};
  int fd = -1;
  bool broken = false;  // after a failure frames go by message for good
  // Rectangles held for the next write, each with its header.
  std::vector<uint8_t> held;
};

// A page that keeps saying `more` does not make the module hold more than
// this: past it, what is held goes at once.
constexpr size_t kMaxHeld = size_t{32} << 20;

Port& port() {
  static Port p;
  return p;
}

void break_port(Port& p) {
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
  p.broken = true;
  std::vector<uint8_t>().swap(p.held);
}

void hold(Port& p, const void* bytes, size_t length) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  p.held.insert(p.held.end(), b, b + length);
}

bool write_all(int fd, iovec* iov, int count) {
  while (count > 0) {
    ssize_t n = writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    while (count > 0 && static_cast<size_t>(n) >= iov->iov_len) {
      n -= static_cast<ssize_t>(iov->iov_len);
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + n;
      iov->iov_len -= static_cast<size_t>(n);
    }
  }
  return true;
}

bool connected(Port& p) {
  if (p.fd >= 0) return true;
  if (p.broken || p.path.empty()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  p.fd = fd;
  if (fd < 0 || p.path.size() >= sizeof addr.sun_path) {
    break_port(p);
    return false;
  }
  std::memcpy(addr.sun_path, p.path.c_str(), p.path.size() + 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    break_port(p);
    return false;
  }
  // A host that stops reading must not hold the page for long.
  const timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  FrameHello hello;
  hello.key = p.key;
  iovec iov{&hello, sizeof hello};
  if (!write_all(fd, &iov, 1)) {
    break_port(p);
    return false;
  }
  return true;
}

// A page whose rectangle is refused sends its frames by message from then
// on; what it had held must not reach the host after them.
gboolean refuse(Port& p) {
  p.held.clear();
  return FALSE;
}

gboolean present(int x, int y, int width, int height, JSCValue* pixels, gboolean more,
                 gpointer data) {
  Port& p = port();
  FrameHeader header;
  header.page = *static_cast<const guint64*>(data);
  header.x = x;
  header.y = y;
  header.width = width;
  header.height = height;
  if (!velix::shell::check_frame_header(header)) return refuse(p);
  if (!JSC_IS_VALUE(pixels) || !jsc_value_is_typed_array(pixels) ||
      jsc_value_typed_array_get_type(pixels) != JSC_TYPED_ARRAY_UINT8_CLAMPED) {
    return refuse(p);
  }
  gsize length = 0;
  void* bytes = jsc_value_typed_array_get_data(pixels, &length);
  if (bytes == nullptr || length != static_cast<gsize>(width) * static_cast<gsize>(height) * 4) {
    return refuse(p);
  }
  if (!connected(p)) return refuse(p);
  if (more && p.held.size() + sizeof header + length <= kMaxHeld) {
    hold(p, &header, sizeof header);
    hold(p, bytes, length);
    return TRUE;
  }
  iovec iov[3] = {{p.held.data(), p.held.size()}, {&header, sizeof header}, {bytes, length}};
  const bool none_held = p.held.empty();
  const bool sent = write_all(p.fd, none_held ? iov + 1 : iov, none_held ? 2 : 3);
  p.held.clear();
  if (!sent) {
    // Part of a frame may be on its way: the stream is lost.
    g_printerr("[frames] the frame socket failed (%s); frames go by message\n",
               std::strerror(errno));
    break_port(p);
    return FALSE;
  }
  return TRUE;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_web_page_get_uri(page);
  if (uri == nullptr || std::strncmp(uri, kPagePrefix, std::strlen(kPagePrefix)) != 0) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* id = g_new(guint64, 1);
  *id = webkit_web_page_get_id(page);
  JSCValue* fn = jsc_value_new_function(context, kPortName, G_CALLBACK(present), id, g_free,
                                        G_TYPE_BOOLEAN, 6, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT,
                                        G_TYPE_INT, JSC_TYPE_VALUE, G_TYPE_BOOLEAN);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kPortName, static_cast<JSCValuePropertyFlags>(0),
                                        fn);
  g_object_unref(global);
  g_object_unref(fn);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  velix_install_page_events(extension);
  Port& p = port();
  const gchar* path = nullptr;
  const gchar* key = nullptr;
  auto* variant = const_cast<GVariant*>(data);
  if (variant == nullptr || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(ss)"))) return;
  g_variant_get(variant, "(&s&s)", &path, &key);
  auto parsed = velix::shell::frame_key_from_hex(key);
  if (!parsed) return;
  p.path = path;
  p.key = *parsed;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
