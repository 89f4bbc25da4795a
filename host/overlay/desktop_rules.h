#pragma once

// Desktop rules: an overlay steps aside while the active window on its monitor
// is full-screen (a game, a video, a presentation) or belongs to an application
// the user listed, and a global key combination switches the overlays off and
// on from anywhere. A background loop reads the desktop every 250 ms (sooner
// when the window manager announces a change), works out which overlays to
// hide and hands the change to the main thread.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/app_state.h"
#include "common/host_threads.h"
#include "platform/cursor.h"
#include "platform/desktop.h"
#include "shell/shell.h"

namespace velix {

inline constexpr std::chrono::milliseconds kDesktopCheckInterval{250};
inline constexpr std::size_t kMaxHiddenApps = 50;
inline constexpr std::size_t kMaxAppNameLength = 100;

// The global settings the rules follow, read from the last settings the page
// sent. Every field is checked on its own; one that fails takes its default.
struct DesktopRuleSettings {
  bool hide_over_fullscreen = true;
  std::vector<std::string> hide_over_apps;
  // Nothing: no combination.
  std::optional<platform::KeyCombo> toggle_hotkey =
      platform::parse_key_combo(platform::kDefaultToggleHotkey);
};

// `hideOverFullscreen` a boolean; `hideOverApps` a list whose entries are kept
// when they are texts of 1 to 100 characters, each once, the first 50 of them;
// `toggleHotkey` "" for none or a valid combination.
DesktopRuleSettings desktop_rule_settings(const std::optional<shell::Json>& payload);

// The index of the monitor a window is on: the one that holds its centre, else
// the one it overlaps most; nothing when it overlaps none.
std::optional<std::size_t> monitor_of_window(const std::vector<MonitorGeometry>& monitors,
                                             const platform::ActiveWindow& window);

// The overlays to hide, by label, with the reason.
HiddenOverlays overlays_to_hide(const std::vector<MonitorGeometry>& monitors,
                                const std::optional<platform::ActiveWindow>& active,
                                const DesktopRuleSettings& settings);

// Why every overlay stays hidden whatever the active window, or nothing. In a
// GNOME Wayland session the overlays are XWayland windows, and mutter (43 at
// least) gives a drawing XWayland window the pointer of the native
// windows under it whatever its input shape says; the Velix extension takes
// the overlays out of the shell's picking, and while it does not run (the
// feed is on XWayland's pointer) the overlays would take the mouse from every
// native app.
std::optional<std::string> overlays_held_back(bool gnome_wayland_session,
                                              std::optional<platform::CursorSource> source);

// Every overlay of `monitors`, hidden for `reason`.
HiddenOverlays every_overlay(const std::vector<MonitorGeometry>& monitors,
                             const std::string& reason);

// Stores the set and hides or shows the overlay windows whose rule changed
// (with the overlays on). Main thread only.
void apply_hidden_overlays(shell::App& app, AppState& state, const HiddenOverlays& hidden);

// The key combination: switches the overlays as the settings window's switch
// does, and everyone follows the "overlay-state-changed" it sends. Main thread.
void toggle_overlays_by_hotkey(shell::App& app, AppState& state);

shell::Json to_json(const HotkeyStatus& status);

// The loop: one pass reads the settings, takes the key combination when it
// changed, reads the active window and posts the overlays to hide when they
// changed.
class DesktopRules {
 public:
  DesktopRules(shell::App& app, AppState& state, std::unique_ptr<platform::DesktopWatcher> watcher);

  void pass();
  // Waits for the desktop (at most kDesktopCheckInterval) and posts one switch
  // per key press seen.
  void wait();
  void run(const StopSignal& stop);

 private:
  void update_hotkey(const std::optional<platform::KeyCombo>& wanted);

  shell::App& app_;
  AppState& state_;
  std::unique_ptr<platform::DesktopWatcher> watcher_;
  const bool gnome_wayland_;
  std::optional<uint64_t> settings_revision_;
  DesktopRuleSettings settings_;
  // The combination asked for last, as text ("" none); absent before the first pass.
  std::optional<std::string> hotkey_;
  std::optional<HiddenOverlays> posted_;
};

// Starts the loop on one of the host threads with its own X connection. When
// the desktop cannot be read the loop writes one line to standard error and
// ends; the overlays then simply stay as the switch says. Fails only when the
// thread cannot be started.
Status start_desktop_rules(shell::App& app, AppState& state, HostThreads& threads);

}  // namespace velix
