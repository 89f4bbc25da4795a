/*
 * Holds the overlay on/off switch and turns the overlay state and the live windows into a status,
 * a snapshot, JSON and a change event. A switch stores the flag and a new revision under the
 * overlay lock, releases it, reconciles the windows and then builds a fresh status, which is
 * emitted on the way back. The lock must be free before the reconcile and the status build, since
 * both take it themselves. Functions that read or write the state fail with kOverlayLockPoisoned
 * once that lock is poisoned.
 */
#include "overlay/overlay_state.h"

#include "common/dispatch.h"
#include "common/thread_name.h"
#include "common/trace.h"
#include "overlay/reconcile.h"
#include "roles/roles.h"

namespace velix {

shell::Json to_json(const OverlayWindowHealth& health) {
  shell::Json out = shell::Json::object();
  // Keys are dumped in the order they are assigned, and a test compares the text, so reordering
  // these lines changes the output.
  out["label"] = health.label;
  out["visible"] = health.visible;
  out["alwaysOnTop"] = health.always_on_top;
  out["boundsCorrect"] = health.bounds_correct;
  out["rendererHealthy"] = health.renderer_healthy;
  return out;
}

shell::Json to_json(const OverlayStatus& status) {
  shell::Json out = shell::Json::object();
  out["enabled"] = status.enabled;
  out["revision"] = status.revision;
  shell::Json windows = shell::Json::array();
  for (const auto& w : status.windows) windows.push_back(to_json(w));
  out["windows"] = std::move(windows);
  shell::Json errors = shell::Json::array();
  for (const auto& e : status.errors) errors.push_back(e);
  out["errors"] = std::move(errors);
  return out;
}

shell::Json to_json(const OverlaySnapshot& snapshot) {
  shell::Json out = shell::Json::object();
  out["enabled"] = snapshot.enabled;
  out["revision"] = snapshot.revision;
  out["settings"] = snapshot.settings ? *snapshot.settings : shell::Json(nullptr);
  return out;
}

Result<OverlayStatus> build_overlay_status(shell::App& app, AppState& state,
                                           std::vector<std::string> errors) {
  OverlayStatus status;
  std::map<std::string, MonotonicTime> heartbeats;
  {
    auto guard = state.overlay.lock();
    if (guard.poisoned()) return Result<OverlayStatus>::fail(kOverlayLockPoisoned);
    status.enabled = guard->enabled;
    status.revision = guard->revision;
    // Copied so that the window queries below run without the lock.
    heartbeats = guard->heartbeats;
  }

  const auto monitors = enumerate_monitors(app);
  const MonotonicTime now = state.now();
  for (const auto& window : list_overlay_windows(app)) {
    OverlayWindowHealth health;
    health.label = window->label();
    auto visible = window->is_visible();
    health.visible = visible && *visible;
    auto on_top = window->is_always_on_top();
    health.always_on_top = on_top && *on_top;

    // Finds the window's monitor by recomputing labels from the sorted index: the second monitor
    // gives "overlay-1". A window whose label matches no index keeps bounds_correct false, as does
    // a failed query.
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      if (overlay_label(i) != health.label) continue;
      const auto& m = monitors[i];
      auto position = window->outer_position();
      auto size = window->inner_size();
      health.bounds_correct = position && size && position->x == m.x && position->y == m.y &&
                              size->width == m.width && size->height == m.height;
      break;
    }

    if (auto it = heartbeats.find(health.label); it != heartbeats.end()) {
      // The limit is inclusive: an age of 6 s is healthy, 6.001 s is not. Without a heartbeat the
      // field stays false.
      health.renderer_healthy = now - it->second <= kRendererHeartbeatLimit;
    }
    status.windows.push_back(std::move(health));
  }
  status.errors = std::move(errors);
  return status;
}

Result<OverlayStatus> set_overlay_enabled_internal(shell::App& app, AppState& state,
                                                   bool requested) {
  trace(std::string("set_overlay_enabled_internal: enabled=") + (requested ? "true" : "false") +
        ", thread=" + current_thread_name(app));

  // An equal flag alone is not enough to stop early: with no overlay window the call goes on, so
  // missing windows get another try. A poisoned lock leaves this false, and the next block reports
  // it.
  bool unchanged = false;
  {
    auto guard = state.overlay.lock();
    // The window registry is listed under the overlay lock: this is the one
    // place the two are nested, always in this order.
    unchanged =
        !guard.poisoned() && guard->enabled == requested && !list_overlay_windows(app).empty();
  }
  if (unchanged) {
    trace("set_overlay_enabled_internal: already in desired state, skipping reconcile");
    return build_overlay_status(app, state, {});
  }

  {
    auto guard = state.overlay.lock();
    if (guard.poisoned()) return Result<OverlayStatus>::fail(kOverlayLockPoisoned);
    guard->enabled = requested;
    guard->revision = saturating_increment(guard->revision);
  }

  ReconcileOutcome outcome = reconcile_and_store(app, state, requested);
  // The flag and revision are already stored here; no window was touched, so no event is sent.
  if (outcome.skipped) {
    trace("set_overlay_enabled_internal: reconcile already in progress, skipping");
    return build_overlay_status(app, state, {});
  }
  return announce_overlay_status(app, state, std::move(outcome.errors));
}

Result<OverlayStatus> announce_overlay_status(shell::App& app, AppState& state,
                                              std::vector<std::string> errors) {
  auto status = build_overlay_status(app, state, std::move(errors));
  // A failed emit is dropped because the switch has already happened, and the caller still gets
  // the status.
  if (status) (void)app.emit("overlay-state-changed", to_json(*status));
  return status;
}

Result<OverlayStatus> set_overlay_enabled(shell::App& app, AppState& state, bool enabled) {
  // Capturing by reference relies on this call blocking until the lambda has run.
  return run_on_main_thread_and_wait<OverlayStatus>(
      app, [&app, &state, enabled] { return set_overlay_enabled_internal(app, state, enabled); });
}

Result<OverlayStatus> get_overlay_status(shell::App& app, AppState& state) {
  return build_overlay_status(app, state, {});
}

Result<OverlaySnapshot> get_overlay_snapshot(AppState& state) {
  auto guard = state.overlay.lock();
  if (guard.poisoned()) return Result<OverlaySnapshot>::fail(kOverlayLockPoisoned);
  return OverlaySnapshot{guard->enabled, guard->revision, guard->last_settings};
}

Status overlay_renderer_heartbeat(AppState& state, const std::string& label) {
  // Read before locking, so time spent waiting for the lock does not make the heartbeat look
  // newer.
  const MonotonicTime now = state.now();
  auto guard = state.overlay.lock();
  if (guard.poisoned()) return Status::fail(kOverlayLockPoisoned);
  guard->heartbeats[label] = now;
  return {};
}

}  // namespace velix
