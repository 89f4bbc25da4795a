// Which watcher the desktop gets: the X server's, and in a Wayland session the
// desktop portal for the key combination when it offers GlobalShortcuts.

#include <atomic>
#include <cstdlib>
#include <utility>

#include "platform/cursor.h"
#include "platform/desktop.h"
#include "platform/hotkey_portal.h"

namespace velix::platform {

namespace {

std::atomic<bool> g_hotkey_global{false};

constexpr const char* kOnXServer = "on the X server";
constexpr const char* kThroughPortal = "through the desktop portal";

// The X server's watcher for the active window, the portal for the combination.
class PortalDesktopWatcher final : public DesktopWatcher {
 public:
  PortalDesktopWatcher(std::unique_ptr<DesktopWatcher> x11, std::unique_ptr<PortalHotkey> portal)
      : x11_(std::move(x11)), portal_(std::move(portal)) {}

  std::optional<ActiveWindow> active_window() override { return x11_->active_window(); }

  Status grab_hotkey(const std::optional<KeyCombo>& combo) override { return portal_->bind(combo); }

  int wait(std::chrono::milliseconds timeout) override {
    // The X server's watcher also wakes up when a press is waiting; the
    // combination is grabbed there by nobody, so it counts none.
    const int x11_presses = x11_->wait(timeout);
    return x11_presses + portal_->take_presses();
  }

  [[nodiscard]] std::string hotkey_route() const override { return kThroughPortal; }

 private:
  std::unique_ptr<DesktopWatcher> x11_;
  std::unique_ptr<PortalHotkey> portal_;
};

}  // namespace

Result<std::unique_ptr<DesktopWatcher>> open_desktop_watcher() {
  if (!is_wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))) {
    g_hotkey_global = true;
    return open_x11_desktop_watcher(-1, kOnXServer);
  }
  auto portal = PortalHotkey::open();
  if (!portal) {
    g_hotkey_global = false;
    return open_x11_desktop_watcher(
        -1, "on XWayland, only while an X11 window has the keyboard (" + portal.error() + ")");
  }
  auto x11 = open_x11_desktop_watcher((*portal)->wake_fd(), kOnXServer);
  if (!x11) return x11;
  g_hotkey_global = true;
  return std::unique_ptr<DesktopWatcher>(
      std::make_unique<PortalDesktopWatcher>(std::move(*x11), std::move(*portal)));
}

bool hotkey_is_global() { return g_hotkey_global; }

}  // namespace velix::platform
