#pragma once

// The program's two kinds of window in one place: the settings window "main" and
// one overlay window per monitor ("overlay", "overlay-1", …). Each role has its
// labels, its window configuration and its capability; the shell receives the
// capability through its setup, the overlay logic builds its windows from here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

enum class WindowRole { Settings, Overlay };

inline constexpr const char* kSettingsWindowLabel = "main";
// How long the settings window stays hidden before its page is released.
inline constexpr unsigned kSettingsPageReleaseMs = 60'000;
inline constexpr const char* kFirstOverlayLabel = "overlay";

// "overlay" for index 0, "overlay-{index}" otherwise.
std::string overlay_label(std::size_t index);
// Exactly "overlay", or "overlay-" followed by anything (including nothing).
bool is_overlay_label(std::string_view label);
// The role a label belongs to, if any.
std::optional<WindowRole> role_of(std::string_view label);

// Whether the application's capability covers a window: "main", "overlay" and
// "overlay-*" (with a non-empty suffix). Pages of other windows may ask nothing.
bool capability_covers(std::string_view label);

// Who may call a host command.
enum class CommandAccess {
  AnyWindow,
  // Start at login changes the user's session, and the names of the open
  // applications are the settings window's business: never an overlay page's.
  SettingsOnly,
};

// Whether the window `label` may call a command with the given access.
bool window_may_call(std::string_view label, CommandAccess access);

// What an overlay's page may not do to its window: an overlay covers its
// monitor, outside the window manager's control, so it is never minimized,
// maximized or dragged ("an overlay window cannot be minimized", …).
Status window_op_allowed(std::string_view label, std::string_view window_op);

// "main": the settings page, shown.
shell::WindowConfig settings_window_config();
// An overlay window: hidden, transparent, click-through, an override-redirect
// popup. Without a monitor it has a placeholder size until the reconcile places it.
shell::WindowConfig overlay_window_config(const std::string& label,
                                          const std::optional<MonitorGeometry>& monitor = {});
// ["main", "overlay"]: the labels in double quotes, comma-separated, bracketed.
std::string quoted_labels(const std::vector<shell::WindowPtr>& windows);

// The windows the shell creates at start, in creation order: "main", "overlay".
// A start in the background creates "main" hidden.
std::vector<shell::WindowConfig> configured_windows(bool background = false);

}  // namespace velix
