#include "platform/topmost.h"

#include <string>

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
// Xlib's `Status` macro would shadow the result type.
#undef Status

namespace velix::platform {

namespace {

std::string x_error_text(Display* display, int code) {
  char buffer[256] = {};
  XGetErrorText(display, code, buffer, sizeof buffer);
  return std::string(buffer) + " (X error " + std::to_string(code) + ")";
}

}  // namespace

Status raise_to_top(shell::Window& window) {
  auto handle = window.native_handle();
  if (!handle) return Status::fail("window handle unavailable: " + handle.error());
  if (handle->kind != shell::NativeHandle::Kind::X11) {
    return Status::fail("window handle is not X11");
  }
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
    return Status::fail("window handle unavailable: no X11 display is open");
  }
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  const auto xid = static_cast<::Window>(handle->value);
  if (xid == 0) return Status::fail("window no longer exists");

  // The window may have been destroyed by the time this task runs: ask the
  // server first, trapping the BadWindow that a stale id raises.
  gdk_x11_display_error_trap_push(gdk_display);
  XWindowAttributes attributes;
  const bool exists = XGetWindowAttributes(display, xid, &attributes) != 0;
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  if (!exists) return Status::fail("window no longer exists");

  gdk_x11_display_error_trap_push(gdk_display);
  XRaiseWindow(display, xid);
  XSync(display, False);
  const int code = gdk_x11_display_error_trap_pop(gdk_display);
  if (code == BadWindow) return Status::fail("window no longer exists");
  if (code != 0) return Status::fail("XRaiseWindow failed: " + x_error_text(display, code));
  return {};
}

}  // namespace velix::platform
