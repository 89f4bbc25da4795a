#pragma once

// The X11 pointer reader, shared by the X11 source and the compositor sources
// of a Wayland session (which still read the buttons and XWayland's layout
// from it). Include after the shell's headers: Xlib defines macros that clash
// with them.

#include "platform/compositor_pointer.h"
#include "platform/cursor.h"
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#undef Status

namespace velix::platform {

// Reads the pointer on its own X connection. X root coordinates are device
// pixels; the primary monitor's origin is subtracted so that the position uses
// the same origin as the shell's monitors.
class X11CursorReader final : public CursorReader {
 public:
  // Takes ownership of `display`.
  explicit X11CursorReader(Display* display);
  ~X11CursorReader() override;
  X11CursorReader(const X11CursorReader&) = delete;
  X11CursorReader& operator=(const X11CursorReader&) = delete;

  CursorReading read() override;

  // The primary monitor's top-left corner and the root window's size, in root
  // pixels, as of the last read.
  HostPoint origin() const { return {origin_x_, origin_y_}; }
  int32_t root_width() const { return root_width_; }
  int32_t root_height() const { return root_height_; }

 private:
  void update_layout();

  Display* display_;
  Window root_;
  bool has_randr_ = false;
  int randr_event_base_ = 0;
  int origin_x_ = 0;
  int origin_y_ = 0;
  int root_width_ = 0;
  int root_height_ = 0;
};

}  // namespace velix::platform
