#pragma once

// The system cursor as the cursor feed samples it: position in physical pixels
// (origin at the primary monitor's top-left corner) and the left button.
//
// Where it comes from depends on the session. On X11 the X server knows the
// pointer everywhere. In a Wayland session XWayland knows it only while it is
// over an X11 window, so the compositor tells us where it is when it can
// (KWin, through a script loaded into it; GNOME Shell, through the Velix
// extension), and otherwise XWayland's pointer is
// all there is: the trail then rests wherever a native Wayland window has the
// pointer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/result.h"

namespace velix::platform {

struct CursorReading {
  // Absent when the system could not report the position this time.
  bool has_position = false;
  int32_t x = 0;
  int32_t y = 0;
  bool left_down = false;
  // Absent when the button state could not be read this time; the last known
  // state then stands, so a press is not seen twice.
  bool has_buttons = true;
};

class CursorReader {
 public:
  virtual ~CursorReader() = default;
  virtual CursorReading read() = 0;
};

enum class CursorSource {
  X11,
  // KWin's own pointer, sent by a script running inside KWin.
  KWinScript,
  // GNOME Shell's own pointer, sent by the Velix extension.
  GnomeExtension,
  // XWayland's pointer in a Wayland session: right over X11 windows only.
  XWayland,
};

struct CursorSourceOptions {
  bool wayland_session = false;
  // Whether a compositor may be asked for the pointer (the tests switch it off
  // to show what is left without).
  bool compositor_sources = true;
  // Whether the host's monitors are the compositor's outputs, each at its own
  // scale (the overlays are surfaces on the Wayland display): the compositor's
  // logical positions are then turned into those monitors' pixels.
  bool monitors_are_wayland_outputs = false;
  // Progress and refusals, one line each (for the trace log); may be empty.
  std::function<void(const std::string&)> note;
};

struct OpenedCursor {
  std::unique_ptr<CursorReader> reader;
  CursorSource source = CursorSource::X11;
  // Why the source is the one it is, for the trace log.
  std::string description;
};

// Opens the reader's own connections (to the display, and to the session bus
// for a compositor's source); call it on the thread that reads, since they are
// not shared with the shell. Fails only when the X display cannot be opened.
Result<OpenedCursor> open_cursor_reader(const CursorSourceOptions& options);

const char* cursor_source_name(CursorSource source);

// Whether the process runs in a Wayland session, from WAYLAND_DISPLAY and
// XDG_SESSION_TYPE (either may be null).
bool is_wayland_session(const char* wayland_display, const char* session_type);

// Where the cursor feed's positions come from at this moment: the source it
// opened, or, in a Wayland session, XWayland's pointer while the compositor
// has not spoken (a GNOME extension not yet enabled, or disabled since) and
// the compositor's once it does. Absent before the feed opened a source.
std::optional<CursorSource> live_cursor_source();
void set_live_cursor_source(CursorSource source);

// Whether the shell put the overlays on the Wayland display, and so took the
// host's monitors from the compositor's outputs. Set by the shell before the
// cursor feed opens its source.
void set_monitors_are_wayland_outputs(bool yes);
bool monitors_are_wayland_outputs();

// Switches the compositor sources off for the whole process (the tests' hook).
void disable_compositor_cursor_sources();
bool compositor_cursor_sources_enabled();

}  // namespace velix::platform
