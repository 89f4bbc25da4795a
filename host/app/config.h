#pragma once

// The compiled-in window configuration: the two windows the shell creates at
// start, before setup runs.

#include <vector>

#include "shell/shell.h"

namespace velix {

inline constexpr const char* kSettingsWindowLabel = "main";
inline constexpr const char* kFirstOverlayLabel = "overlay";

// "main": the settings page, shown.
shell::WindowConfig settings_window_config();
// "overlay": the first overlay window, hidden until it is configured.
shell::WindowConfig first_overlay_window_config();
// Both, in creation order.
std::vector<shell::WindowConfig> configured_windows();

}  // namespace velix
