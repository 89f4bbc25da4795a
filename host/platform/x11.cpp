/*
 * Answers questions about X windows, their properties and the monitors over GDK's X connection,
 * and turns failures into empty, false or zero results. Helpers that take no display fetch it
 * themselves and return early when there is none. The geometry, existence and ancestor queries
 * wrap their requests in an error trap, because a window can vanish between any two calls.
 */
#include "platform/x11.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace velix::platform::x11 {

Display* display() {
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk == nullptr || !GDK_IS_X11_DISPLAY(gdk)) return nullptr;
  return gdk_x11_display_get_xdisplay(gdk);
}

// GDK's traps nest, so they must end in the reverse order of their start. The default display must
// be an X11 one, which the helpers here check first.
ErrorTrap::ErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }

// Balances the push when finish was not called, and discards any error.
ErrorTrap::~ErrorTrap() {
  if (!finished_) gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

// GDK syncs with the server where needed before popping, so errors of requests already sent are
// counted. Call it once per trap: a second pop would have no push of its own.
int ErrorTrap::finish() {
  finished_ = true;
  return gdk_x11_display_error_trap_pop(gdk_display_get_default());
}

std::optional<Geometry> geometry(::Window window) {
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  ErrorTrap trap;
  ::Window root = 0;
  Geometry g;
  unsigned int border = 0, depth = 0;
  const bool answered =
      XGetGeometry(d, window, &root, &g.x, &g.y, &g.width, &g.height, &border, &depth) != 0;
  // The trap is finished first, so that it ends whether or not the server answered.
  if (trap.finish() != 0 || !answered) return std::nullopt;
  return g;
}

bool exists(::Window window) {
  Display* d = display();
  if (d == nullptr || window == 0) return false;
  ErrorTrap trap;
  XWindowAttributes attributes;
  const bool answered = XGetWindowAttributes(d, window, &attributes) != 0;
  return trap.finish() == 0 && answered;
}

::Window top_ancestor(::Window window) {
  Display* d = display();
  if (d == nullptr) return window;
  ErrorTrap trap;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  // Climbs one parent at a time: for a client inside a frame, the first round moves to the frame
  // and the second finds the root above it. If a query fails midway, the last window reached is
  // returned.
  while (XQueryTree(d, window, &root, &parent, &children, &n)) {
    // Xlib allocates the child list on each query, though only the parent is needed.
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
  return window;
}

std::vector<unsigned long> property_items(Display* display, ::Window window, Atom property,
                                          Atom type) {
  std::vector<unsigned long> items;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 1024 items are read.
  const int read = XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type,
                                      &format, &count, &after, &data);
  // A property of another type still reads as Success, but with its real type and no items, hence
  // the type test.
  if (read == Success && data != nullptr && actual_type == type && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

long wm_state(::Window window) {
  Display* d = display();
  if (d == nullptr) return 0;
  // The property's type is the same atom as its name.
  const Atom wm_state_atom = XInternAtom(d, "WM_STATE", False);
  const auto items = property_items(d, window, wm_state_atom, wm_state_atom);
  return items.empty() ? 0 : static_cast<long>(items[0]);
}

bool has_atom(::Window window, const char* property, const char* atom) {
  Display* d = display();
  if (d == nullptr) return false;
  const Atom wanted = XInternAtom(d, atom, False);
  const auto atoms = property_items(d, window, XInternAtom(d, property, False), XA_ATOM);
  return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

bool managed_window_above(::Window window) {
  Display* d = display();
  if (d == nullptr) return false;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  // The children come in stacking order, bottom first. With A, window, B only B is examined; a
  // window that is not a child of the root gives false.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return false;
  bool found = false, above = false;
  for (unsigned int i = 0; i < n; ++i) {
    if (children[i] == window) {
      found = true;
      continue;
    }
    if (!found) continue;
    XWindowAttributes a;
    // InputOnly windows show nothing, so they do not count as being above.
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        !a.override_redirect && a.c_class == InputOutput) {
      above = true;
      break;
    }
  }
  if (children) XFree(children);
  return above;
}

std::string error_text(int code) {
  char buffer[256] = {};
  // Without a display the text stays empty and only the number is given, as in " (X error 3)".
  if (Display* d = display()) XGetErrorText(d, code, buffer, sizeof buffer);
  return std::string(buffer) + " (X error " + std::to_string(code) + ")";
}

std::optional<std::pair<int, int>> primary_monitor_origin(Display* display, ::Window root) {
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (monitors == nullptr) return std::nullopt;
  std::optional<std::pair<int, int>> origin;
  if (count > 0) {
    // The first monitor stands unless the loop finds one marked primary.
    const XRRMonitorInfo* chosen = &monitors[0];
    for (int i = 0; i < count; ++i) {
      if (monitors[i].primary != 0) {
        chosen = &monitors[i];
        break;
      }
    }
    origin = {chosen->x, chosen->y};
  }
  XRRFreeMonitors(monitors);
  return origin;
}

}  // namespace velix::platform::x11
