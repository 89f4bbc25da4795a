// The shell's headers come first: Xlib defines macros (Status, Bool) that clash
// with them.
#include "platform/cursor.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include "platform/cursor_x11.h"
#include "platform/x11.h"

#include <atomic>
#include <string_view>

namespace velix::platform {

X11CursorReader::X11CursorReader(Display* display)
    : display_(display), root_(DefaultRootWindow(display)) {
  int error_base = 0;
  has_randr_ = XRRQueryExtension(display_, &randr_event_base_, &error_base) != 0;
  if (has_randr_) {
    XRRSelectInput(display_, root_,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  update_layout();
}

X11CursorReader::~X11CursorReader() { XCloseDisplay(display_); }

CursorReading X11CursorReader::read() {
  // Monitor layout changes arrive as events; only then is the layout read again.
  bool layout_changed = false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    layout_changed = true;
  }
  if (layout_changed) update_layout();

  CursorReading reading;
  // One query answers both: when it fails, neither is known.
  reading.has_buttons = false;
  Window root_return = 0, child_return = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display_, root_, &root_return, &child_return, &root_x, &root_y, &win_x, &win_y,
                    &mask) != 0) {
    reading.has_position = true;
    reading.x = root_x - origin_x_;
    reading.y = root_y - origin_y_;
    reading.left_down = (mask & Button1Mask) != 0;
    reading.has_buttons = true;
  }
  return reading;
}

// The primary monitor is the RandR primary, else the first monitor listed, as
// GDK chooses it.
void X11CursorReader::update_layout() {
  origin_x_ = 0;
  origin_y_ = 0;
  Window root_return = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display_, root_, &root_return, &x, &y, &width, &height, &border, &depth) != 0) {
    root_width_ = static_cast<int>(width);
    root_height_ = static_cast<int>(height);
  }
  if (!has_randr_) return;
  if (const auto origin = x11::primary_monitor_origin(display_, root_)) {
    origin_x_ = origin->first;
    origin_y_ = origin->second;
  }
}

namespace {

std::atomic<bool> g_compositor_sources{true};
// A CursorSource, or -1 before one was opened.
std::atomic<int> g_live_source{-1};
std::atomic<bool> g_wayland_monitors{false};

}  // namespace

std::optional<CursorSource> live_cursor_source() {
  const int source = g_live_source.load();
  if (source < 0) return std::nullopt;
  return static_cast<CursorSource>(source);
}
void set_live_cursor_source(CursorSource source) { g_live_source = static_cast<int>(source); }

void set_monitors_are_wayland_outputs(bool yes) { g_wayland_monitors = yes; }
bool monitors_are_wayland_outputs() { return g_wayland_monitors; }

void disable_compositor_cursor_sources() { g_compositor_sources = false; }
bool compositor_cursor_sources_enabled() { return g_compositor_sources; }

bool is_wayland_session(const char* wayland_display, const char* session_type) {
  return (wayland_display != nullptr && *wayland_display != '\0') ||
         (session_type != nullptr && std::string_view(session_type) == "wayland");
}

const char* cursor_source_name(CursorSource source) {
  switch (source) {
    case CursorSource::X11:
      return "X11";
    case CursorSource::KWinScript:
      return "KWin script";
    case CursorSource::GnomeExtension:
      return "GNOME Shell extension";
    case CursorSource::XWayland:
      return "XWayland";
  }
  return "unknown";
}

}  // namespace velix::platform
