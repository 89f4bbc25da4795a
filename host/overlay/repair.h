#pragma once

// The on-demand repair pass: a reconcile with the current enable switch, asked
// for by an overlay page or by the tray.

#include "common/app_state.h"
#include "overlay/overlay_state.h"
#include "overlay/reconcile.h"
#include "shell/shell.h"

namespace velix {

// Reconciles with the current enable switch (on when the state is poisoned) and
// stores the layout. The caller reports the errors and announces the status.
// Main thread.
ReconcileOutcome repair_overlays(shell::App& app, AppState& state);

// Body of the `repair_overlay` command: the repair on the main thread, waited
// for; the status it announces and answers carries the reconcile's errors.
Result<OverlayStatus> repair_overlay(shell::App& app, AppState& state);

// The tray's repair: the reconcile's errors go to standard error as
// "[overlay] tray repair: {error}", and the status it announces has none.
// Main thread.
void repair_from_tray(shell::App& app, AppState& state);

}  // namespace velix
