#include "overlay/repair.h"

#include "common/dispatch.h"
#include "common/stderr_line.h"
#include "overlay/reconcile.h"

namespace velix {

Result<OverlayStatus> repair_overlays(shell::App& app, AppState& state, RepairVariant variant) {
  bool enabled = true;  // a poisoned state still gets its overlays back
  {
    auto guard = state.overlay.lock();
    if (!guard.poisoned()) enabled = guard->enabled;
  }

  ReconcileOutcome outcome = reconcile_and_store(app, state, enabled);

  std::vector<std::string> errors;
  if (variant == RepairVariant::Command) {
    errors = std::move(outcome.errors);
  } else {
    for (const auto& e : outcome.errors) stderr_line("[overlay] tray repair: " + e);
  }
  auto status = build_overlay_status(app, state, std::move(errors));
  if (status) (void)app.emit("overlay-state-changed", to_json(*status));
  return status;
}

Result<OverlayStatus> repair_overlay(shell::App& app, AppState& state) {
  return run_on_main_thread_and_wait<OverlayStatus>(
      app, [&app, &state] { return repair_overlays(app, state, RepairVariant::Command); });
}

}  // namespace velix
