#pragma once

// The on-demand repair pass: a reconcile with the current enable switch, asked
// for by an overlay page or by the tray.

#include "common/app_state.h"
#include "overlay/overlay_state.h"
#include "shell/shell.h"

namespace velix {

enum class RepairVariant { Command, Tray };

// Main thread. The command variant returns the status with the reconcile's
// errors; the tray variant writes them to standard error and returns a status
// without them (callers of the tray variant drop the result).
Result<OverlayStatus> repair_overlays(shell::App& app, AppState& state, RepairVariant variant);

// Body of the `repair_overlay` command: the repair on the main thread, waited for.
Result<OverlayStatus> repair_overlay(shell::App& app, AppState& state);

}  // namespace velix
