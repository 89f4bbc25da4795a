/*
 * Runs a reconcile on demand: the enable switch is copied under the lock, and the outcome's errors
 * end up either in the announced status or on standard error.
 */
#include "overlay/repair.h"

#include "common/dispatch.h"
#include "common/stderr_line.h"

namespace velix {

ReconcileOutcome repair_overlays(shell::App& app, AppState& state) {
  bool enabled = true;  // a poisoned state still gets its overlays back
  {
    // The guard's scope ends before the reconcile, which stores its layout in this same state.
    auto guard = state.overlay.lock();
    if (!guard.poisoned()) enabled = guard->enabled;
  }
  return reconcile_and_store(app, state, enabled);
}

Result<OverlayStatus> repair_overlay(shell::App& app, AppState& state) {
  return run_on_main_thread_and_wait<OverlayStatus>(app, [&app, &state] {
    ReconcileOutcome outcome = repair_overlays(app, state);
    return announce_overlay_status(app, state, std::move(outcome.errors));
  });
}

void repair_from_tray(shell::App& app, AppState& state) {
  ReconcileOutcome outcome = repair_overlays(app, state);
  for (const auto& e : outcome.errors) stderr_line("[overlay] tray repair: " + e);
  (void)announce_overlay_status(app, state, {});
}

}  // namespace velix
