// The shell's headers come first: Xlib defines macros (Status, Bool) that clash
// with them.
#include "platform/cursor.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

namespace velix::platform {

namespace {

// Reads the pointer on its own X connection. X root coordinates are device
// pixels; the primary monitor's origin is subtracted so that the position uses
// the same origin as the shell's monitors.
class X11CursorReader final : public CursorReader {
 public:
  explicit X11CursorReader(Display* display)
      : display_(display), root_(DefaultRootWindow(display)) {
    int error_base = 0;
    has_randr_ = XRRQueryExtension(display_, &randr_event_base_, &error_base) != 0;
    if (has_randr_) {
      XRRSelectInput(display_, root_,
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    update_primary_origin();
  }
  ~X11CursorReader() override { XCloseDisplay(display_); }
  X11CursorReader(const X11CursorReader&) = delete;
  X11CursorReader& operator=(const X11CursorReader&) = delete;

  CursorReading read() override {
    // Monitor layout changes arrive as events; only then is the origin read again.
    bool layout_changed = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      layout_changed = true;
    }
    if (layout_changed) update_primary_origin();

    CursorReading reading;
    // One query answers both: when it fails, neither is known.
    reading.has_buttons = false;
    Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display_, root_, &root_return, &child_return, &root_x, &root_y, &win_x,
                      &win_y, &mask) != 0) {
      reading.has_position = true;
      reading.x = root_x - origin_x_;
      reading.y = root_y - origin_y_;
      reading.left_down = (mask & Button1Mask) != 0;
      reading.has_buttons = true;
    }
    return reading;
  }

 private:
  // The primary monitor is the RandR primary, else the first monitor listed, as
  // GDK chooses it.
  void update_primary_origin() {
    origin_x_ = 0;
    origin_y_ = 0;
    if (!has_randr_) return;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display_, root_, True, &count);
    if (monitors == nullptr) return;
    if (count > 0) {
      const XRRMonitorInfo* chosen = &monitors[0];
      for (int i = 0; i < count; ++i) {
        if (monitors[i].primary != 0) {
          chosen = &monitors[i];
          break;
        }
      }
      origin_x_ = chosen->x;
      origin_y_ = chosen->y;
    }
    XRRFreeMonitors(monitors);
  }

  Display* display_;
  Window root_;
  bool has_randr_ = false;
  int randr_event_base_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
};

}  // namespace

Result<std::unique_ptr<CursorReader>> open_cursor_reader() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return Result<std::unique_ptr<CursorReader>>::fail("cannot open the X display");
  }
  return std::unique_ptr<CursorReader>(std::make_unique<X11CursorReader>(display));
}

}  // namespace velix::platform
