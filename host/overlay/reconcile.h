#pragma once

// One overlay window per monitor: the monitor list and its order, and the reconcile that brings the
// windows in line with the monitors.

#include <string>
#include <string_view>
#include <vector>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

struct ReconcileOutcome {
  std::vector<MonitorGeometry> monitors;  // in monitor order
  std::vector<std::string> errors;        // in the order the failures happened
  // Another reconcile was running: nothing was done, and the layout was kept.
  bool skipped = false;
};

// Scale factor × 1000, rounded, clamped to the unsigned 32-bit range.
uint32_t scale_to_milli(double scale);
MonitorGeometry to_geometry(const shell::Monitor& monitor);

// Sorts stably by x, then y (signed), then width, then height; scale is ignored.
void sort_monitors(std::vector<MonitorGeometry>& monitors);

// The shell's monitors in monitor order; empty when the shell reports an error.
std::vector<MonitorGeometry> enumerate_monitors(shell::App& app);
// Every overlay window, sorted by label in byte order.
std::vector<shell::WindowPtr> list_overlay_windows(shell::App& app);

// Creates one hidden overlay window for the monitor. Main thread only.
Result<shell::WindowPtr> build_overlay_window(shell::App& app, const std::string& label,
                                              const MonitorGeometry& monitor);

// Destroys stale overlay windows, creates missing ones, places every overlay
// window on its monitor and applies the enable switch; a window a desktop rule
// hides stays hidden. Never stops at a failure. Main thread only.
ReconcileOutcome reconcile_overlay_windows(shell::App& app, bool enabled,
                                           const HiddenOverlays& hidden = {});

// The overlays a desktop rule hides now; empty when the lock is poisoned.
HiddenOverlays hidden_overlays_of(AppState& state);

// The one way the program reconciles: with the reconciling flag raised around
// it and the resulting monitor layout stored (unless the lock is poisoned).
// Skipped when a reconcile is already running. The caller decides where the
// errors go. Main thread.
ReconcileOutcome reconcile_and_store(shell::App& app, AppState& state, bool enabled);

// Startup: traces "setup: initial overlay reconcile", reconciles with the
// overlays on, stores the layout and writes each error to standard error as
// "[overlay] startup: {error}". Main thread, from the setup step.
void run_startup_reconcile(shell::App& app, AppState& state);

}  // namespace velix
