#pragma once

// The overlay enable switch, the overlay status with one health record per
// overlay window, the snapshot a starting overlay page loads, and the renderer
// heartbeat.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

// A page whose last heartbeat is at most this old counts as healthy.
inline constexpr std::chrono::seconds kRendererHeartbeatLimit{6};

struct OverlayWindowHealth {
  std::string label;
  bool visible = false;
  bool always_on_top = false;
  bool bounds_correct = false;
  bool renderer_healthy = false;
};

struct OverlayStatus {
  bool enabled = true;
  uint64_t revision = 0;
  std::vector<OverlayWindowHealth> windows;
  std::vector<std::string> errors;
};

struct OverlaySnapshot {
  bool enabled = true;
  uint64_t revision = 0;
  std::optional<shell::Json> settings;
};

shell::Json to_json(const OverlayWindowHealth& health);
shell::Json to_json(const OverlayStatus& status);
shell::Json to_json(const OverlaySnapshot& snapshot);

// Builds the status from the overlay state, the monitors and the overlay windows;
// `errors` are passed through. Any thread.
Result<OverlayStatus> build_overlay_status(shell::App& app, AppState& state,
                                           std::vector<std::string> errors);

// Builds the status and sends it to every page as "overlay-state-changed"; the
// one place that event is sent from. Main thread.
Result<OverlayStatus> announce_overlay_status(shell::App& app, AppState& state,
                                              std::vector<std::string> errors);

// Turns the overlays on or off and reconciles. Main thread only.
Result<OverlayStatus> set_overlay_enabled_internal(shell::App& app, AppState& state,
                                                   bool requested);

// Body of the `set_overlay_enabled` command: the enable switch on the main
// thread, waited for. Any thread.
Result<OverlayStatus> set_overlay_enabled(shell::App& app, AppState& state, bool enabled);

Result<OverlayStatus> get_overlay_status(shell::App& app, AppState& state);
Result<OverlaySnapshot> get_overlay_snapshot(AppState& state);
// Records the time of a heartbeat for any label; never checked against windows.
Status overlay_renderer_heartbeat(AppState& state, const std::string& label);

}  // namespace velix
