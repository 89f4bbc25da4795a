#pragma once

// The desktop around the overlays, as the window manager describes it: the
// active window (where it is, whether it is full-screen, which application it
// belongs to), the applications of the windows open now, and one global key
// combination. Read on a connection of its own, like the cursor.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_combo.h"
#include "shell/result.h"

namespace velix::platform {

struct ActiveWindow {
  // Physical pixels, with the origin of the shell's monitors (the primary
  // monitor's top-left corner).
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool fullscreen = false;
  // The application's name as the window states it (the class of WM_CLASS).
  std::string app_class;
  bool operator==(const ActiveWindow&) const = default;
};

class DesktopWatcher {
 public:
  virtual ~DesktopWatcher() = default;
  // The active window; nothing when no window is active or it cannot be read.
  virtual std::optional<ActiveWindow> active_window() = 0;
  // Takes the combination for this program alone, releasing the one taken
  // before; nothing releases only. Fails with "taken by another program" when
  // another client holds it.
  virtual Status grab_hotkey(const std::optional<KeyCombo>& combo) = 0;
  // Waits until the desktop may have changed (the active window or its state)
  // or `timeout` has passed; returns how many presses of the grabbed
  // combination arrived meanwhile.
  virtual int wait(std::chrono::milliseconds timeout) = 0;
  // Where the combination is taken, for the trace log: "on the X server",
  // "through the desktop portal", or on XWayland with the reason.
  [[nodiscard]] virtual std::string hotkey_route() const = 0;
};

inline constexpr const char* kHotkeyTaken = "taken by another program";

// Opens the watcher's own connection to the display; use it on one thread. In
// a Wayland session the combination goes through the desktop portal when it
// offers GlobalShortcuts, else to XWayland, which sees keys only while an X11
// window has the keyboard.
Result<std::unique_ptr<DesktopWatcher>> open_desktop_watcher();

// The X server's watcher alone; its wait also ends when `wake_fd` (if not -1)
// becomes readable. `route` is what hotkey_route() says.
Result<std::unique_ptr<DesktopWatcher>> open_x11_desktop_watcher(int wake_fd, std::string route);

// Whether the watcher opened last takes the combination everywhere on the
// desktop: on an X server, or through the portal in a Wayland session. Any thread.
bool hotkey_is_global();

// The application names of the windows the window manager lists now, sorted,
// each once. Any thread: it opens a connection of its own for the call.
Result<std::vector<std::string>> list_open_app_classes();

}  // namespace velix::platform
