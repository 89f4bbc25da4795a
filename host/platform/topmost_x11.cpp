#include "platform/topmost.h"

#include <string>

#include "platform/x11.h"

namespace velix::platform {

Status raise_to_top(shell::Window& window) {
  auto handle = window.native_handle();
  if (!handle) return fail("window handle unavailable: " + handle.error());
  // The overlay layer is above every window already; nothing can be raised
  // above it, nor needs to be.
  if (handle->kind == shell::NativeHandle::Kind::WaylandLayer) return {};
  if (handle->kind != shell::NativeHandle::Kind::X11) return fail("window handle is not X11");
  if (handle->value == 0) return fail("window no longer exists");
  Display* display = x11::display();
  if (display == nullptr) return fail("window handle unavailable: no X11 display is open");
  const auto xid = static_cast<::Window>(handle->value);

  // The window may have been destroyed by the time this task runs: ask the
  // server first, as a stale id raises BadWindow.
  if (!x11::exists(xid)) return fail("window no longer exists");

  x11::ErrorTrap trap;
  XRaiseWindow(display, xid);
  XSync(display, False);
  const int code = trap.finish();
  if (code == BadWindow) return fail("window no longer exists");
  if (code != 0) return fail("XRaiseWindow failed: " + x11::error_text(code));
  return {};
}

}  // namespace velix::platform
