#include "overlay/watchdog.h"

#include <system_error>
#include <thread>

#include "common/stderr_line.h"
#include "common/trace.h"
#include "overlay/configure.h"
#include "overlay/reconcile.h"
#include "platform/crash.h"

namespace velix {

void OverlayWatchdog::check(shell::App& app, AppState& state, MonotonicTime now) {
  std::vector<MonitorGeometry> layout;
  bool enabled = true;
  {
    auto guard = state.overlay.lock();
    if (guard.poisoned()) {
      guard.unlock();
      stderr_line("[overlay] watchdog could not lock overlay state");
      return;
    }
    layout = guard->monitor_layout;
    enabled = guard->enabled;
  }

  bool changed = false;
  if (enumerate_monitors(app) != layout) {
    if (!last_change_ || now - *last_change_ >= kMonitorChangeDebounce) {
      last_change_ = now;
      changed = true;
    }
  }

  (void)app.run_on_main_thread(
      [&app, &state, changed, enabled] { watchdog_tick(app, state, changed, enabled); });
}

void watchdog_tick(shell::App& app, AppState& state, bool monitors_changed, bool enabled) {
  trace("watchdog: tick");
  if (monitors_changed) {
    trace("watchdog: reconciling (monitor changed)");
    ReconcileOutcome outcome = reconcile_and_store(app, state, enabled);
    for (const auto& e : outcome.errors) stderr_line("[overlay] monitor reconciliation: " + e);
  }

  for (const auto& window : list_overlay_windows(app)) {
    const std::string label = window->label();
    if (enabled) {
      auto visible = window->is_visible();
      if (!(visible && *visible)) {
        trace("watchdog: showing " + label);
        if (auto s = window->show(); !s) {
          stderr_line("[overlay] watchdog show " + label + " failed: " + s.error());
        }
      }
      auto on_top = window->is_always_on_top();
      if (!(on_top && *on_top)) {
        trace("watchdog: restoring topmost " + label);
        if (auto s = window->set_always_on_top(true); !s) {
          stderr_line("[overlay] watchdog topmost " + label + " failed: " + s.error());
        }
      }
      auto again = window->is_always_on_top();
      if (!(again && *again)) schedule_native_topmost(app, window);
    } else {
      auto visible = window->is_visible();
      if (visible && *visible) {
        trace("watchdog: hiding " + label);
        if (auto s = window->hide(); !s) {
          stderr_line("[overlay] watchdog hide " + label + " failed: " + s.error());
        }
      }
    }
  }
}

void run_overlay_watchdog(shell::App& app, AppState& state, const WatchdogClock& clock) {
  OverlayWatchdog watchdog;
  for (;;) {
    clock.sleep(kWatchdogInterval);
    watchdog.check(app, state, clock.now());
  }
}

Status start_overlay_watchdog(shell::App& app, AppState& state) {
  try {
    std::thread([&app, &state] {
      platform::install_crash_stack_for_thread();
      run_overlay_watchdog(app, state);
    }).detach();
  } catch (const std::system_error& e) {
    return Status::fail(std::string("failed to start the overlay watchdog: ") + e.what());
  }
  return {};
}

}  // namespace velix
