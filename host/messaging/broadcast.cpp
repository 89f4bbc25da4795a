/*
 * Stores a settings payload as the latest one, applies the overlay switch if the payload carries
 * one, and then emits it to the pages as settings-changed. The overlay state is shared, so each
 * access takes its lock for a short block; a poisoned lock ends the call before anything is
 * emitted.
 */
#include "messaging/broadcast.h"

#include <optional>

#include "common/dispatch.h"
#include "common/trace.h"
#include "overlay/overlay_state.h"

namespace velix {

namespace {

std::optional<bool> wanted_switch(const shell::Json& payload) {
  // A missing or non-boolean overlayEnabled gives no value, which means leave the overlay as it
  // is, not switch it off.
  const auto global = payload.find("global");
  if (global == payload.end() || !global->is_object()) return std::nullopt;
  const auto flag = global->find("overlayEnabled");
  if (flag == global->end() || !flag->is_boolean()) return std::nullopt;
  return flag->get<bool>();
}

}  // namespace

Status broadcast_settings(shell::App& app, AppState& state, const shell::Json& payload) {
  trace("broadcast_settings: received");
  const std::optional<bool> wanted = wanted_switch(payload);

  {
    auto guard = state.overlay.lock();
    if (guard.poisoned()) return Status::fail(kOverlayLockPoisoned);
    guard->last_settings = payload;
    guard->revision = saturating_increment(guard->revision);
  }

  if (wanted) {
    bool enabled = false;
    {
      // The guard ends with this block: holding it while waiting for the main thread would block
      // any work there that needs the same lock.
      auto guard = state.overlay.lock();
      if (guard.poisoned()) return Status::fail(kOverlayLockPoisoned);
      enabled = guard->enabled;
    }
    if (*wanted != enabled) {
      // The switch traces and announces itself; whatever it or the hand-off
      // reports, the broadcast goes on.
      (void)run_on_main_thread_and_wait<OverlayStatus>(app, [&app, &state, want = *wanted] {
        return set_overlay_enabled_internal(app, state, want);
      });
    }
  }

  Status sent = app.emit("settings-changed", payload.dump());
  if (!sent) return Status::fail("failed to broadcast settings: " + sent.error());
  return {};
}

}  // namespace velix
