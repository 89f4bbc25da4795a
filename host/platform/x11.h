#pragma once

// Xlib helpers shared by the X11 parts of the host (the GTK backend's window
// queries and the native topmost repair), on GDK's default display.
// Include after the shell's headers: Xlib defines macros (Status, Bool) that
// clash with them.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#undef Status

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velix::platform::x11 {

// GDK's X display; nullptr when GDK runs on another backend or has none.
Display* display();

// Xlib calls on windows that may have gone away report errors instead of ending
// the process.
class ErrorTrap {
 public:
  ErrorTrap();
  ~ErrorTrap();
  // Ends the trap; the X error code that arrived since it began, or 0.
  int finish();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  bool finished_ = false;
};

struct Geometry {
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
};

// The window's geometry relative to its parent; nothing when it is gone.
std::optional<Geometry> geometry(::Window window);
// Whether the X server still knows the window.
bool exists(::Window window);
// The ancestor of `window` that is a child of the root: the window manager's
// frame, or the window itself when it has none.
::Window top_ancestor(::Window window);
// A window property of 32-bit items (windows, atoms); empty when it is missing,
// of another type, or the window is gone.
std::vector<unsigned long> property_items(Display* display, ::Window window, Atom property,
                                          Atom type);
// ICCCM WM_STATE: 1 normal, 3 iconic; 0 when withdrawn or absent.
long wm_state(::Window window);
// Whether the atom list `property` of the window holds `atom`.
bool has_atom(::Window window, const char* property, const char* atom);
// Whether a window a window manager manages (mapped, not override-redirect) is
// stacked above `window`, a child of the root.
bool managed_window_above(::Window window);
// "BadWindow (invalid Window parameter) (X error 3)".
std::string error_text(int code);

// The top-left corner of the primary monitor on `display` (the RandR primary,
// else the first monitor listed, as GDK chooses it); nothing when RandR lists
// no monitor. The caller has checked that the server has RandR.
std::optional<std::pair<int, int>> primary_monitor_origin(Display* display, ::Window root);

}  // namespace velix::platform::x11
