#include "app/config.h"

namespace velix {

shell::WindowConfig settings_window_config() {
  shell::WindowConfig c;
  c.label = kSettingsWindowLabel;
  c.url = "/index.html";
  c.title = "Velix";
  c.width = 960;
  c.height = 620;
  c.min_width = 780;
  c.min_height = 480;
  c.visible = true;
  // The page draws its own title bar with a drag region.
  c.decorations = false;
  c.transparent = false;
  c.resizable = true;
  c.always_on_top = false;
  c.skip_taskbar = false;
  c.focus = true;
  c.popup = false;
  return c;
}

shell::WindowConfig first_overlay_window_config() {
  shell::WindowConfig c;
  c.label = kFirstOverlayLabel;
  c.url = "/overlay.html";
  // Placeholder size: the reconcile puts it on its monitor.
  c.width = 800;
  c.height = 600;
  c.visible = false;
  c.decorations = false;
  c.transparent = true;
  c.resizable = false;
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.focus = true;
  // Outside the window manager's control, or its frame would catch clicks.
  c.popup = true;
  return c;
}

std::vector<shell::WindowConfig> configured_windows() {
  return {settings_window_config(), first_overlay_window_config()};
}

}  // namespace velix
