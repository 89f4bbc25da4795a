#include "roles/roles.h"

namespace velix {

std::string overlay_label(std::size_t index) {
  return index == 0 ? std::string(kFirstOverlayLabel) : "overlay-" + std::to_string(index);
}

bool is_overlay_label(std::string_view label) {
  return label == kFirstOverlayLabel || label.starts_with("overlay-");
}

std::optional<WindowRole> role_of(std::string_view label) {
  if (label == kSettingsWindowLabel) return WindowRole::Settings;
  if (is_overlay_label(label)) return WindowRole::Overlay;
  return std::nullopt;
}

bool capability_covers(std::string_view label) {
  return label == kSettingsWindowLabel || label == kFirstOverlayLabel ||
         (label.starts_with("overlay-") && label.size() > 8);
}

bool window_may_call(std::string_view label, CommandAccess access) {
  return access == CommandAccess::AnyWindow || label == kSettingsWindowLabel;
}

Status window_op_allowed(std::string_view label, std::string_view window_op) {
  if (!is_overlay_label(label)) return {};
  if (window_op == "minimize") return fail("an overlay window cannot be minimized");
  if (window_op == "toggleMaximize") return fail("an overlay window cannot be maximized");
  if (window_op == "startDragging") return fail("an overlay window cannot be dragged");
  return {};
}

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
  // A window closed to the tray gives its web process back after a minute.
  c.release_page_after_hidden_ms = kSettingsPageReleaseMs;
  return c;
}

shell::WindowConfig overlay_window_config(const std::string& label,
                                          const std::optional<MonitorGeometry>& monitor) {
  shell::WindowConfig c;
  c.label = label;
  c.url = "/overlay.html";
  // Placeholder size: the reconcile puts the window on its monitor.
  c.width = 800;
  c.height = 600;
  if (monitor) {
    // Logical units with the physical numbers: the reconcile places the window
    // in physical pixels right after creation.
    c.x = monitor->x;
    c.y = monitor->y;
    c.width = monitor->width;
    c.height = monitor->height;
  }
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

std::string quoted_labels(const std::vector<shell::WindowPtr>& windows) {
  std::string out = "[";
  for (size_t i = 0; i < windows.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"' + windows[i]->label() + '"';
  }
  return out + "]";
}

std::vector<shell::WindowConfig> configured_windows(bool background) {
  shell::WindowConfig settings = settings_window_config();
  settings.visible = !background;
  return {settings, overlay_window_config(kFirstOverlayLabel)};
}

}  // namespace velix
