/*
 * Compares the monitors with the stored layout on a background thread and leaves the window work
 * to a tick posted to the main thread. The tick reconciles if the monitors changed, then brings
 * each overlay's visibility and topmost state in line with the switch and the desktop rules.
 * Repair results pass through a set shared by successive ticks, so only a change between failing
 * and working is written. The app and the state are captured by reference and must outlive the
 * thread and its queued ticks.
 */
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
    // A difference inside the debounce time is not recorded: if it lasts, the next check finds it
    // again. After a decision at 0 s, the check at 2 s waits and the one at 4 s acts.
    if (!last_change_ || now - *last_change_ >= kMonitorChangeDebounce) {
      last_change_ = now;
      changed = true;
    }
  }

  (void)app.run_on_main_thread([&app, &state, changed, enabled, failing = failing_] {
    watchdog_tick(app, state, changed, enabled, *failing);
  });
}

namespace {

// One repair of the tick: its failure goes to standard error when it starts
// failing, and a line follows when it works again.
void report_repair(FailingRepairs& failing, const std::string& what, const Status& result) {
  if (result) {
    // An entry is there to erase only after a failure, so an ordinary success stays silent.
    if (failing.erase(what) > 0) stderr_line("[overlay] watchdog " + what + " works again");
    return;
  }
  if (failing.insert(what).second) {
    stderr_line("[overlay] watchdog " + what + " failed: " + result.error());
  }
}

}  // namespace

void watchdog_tick(shell::App& app, AppState& state, bool monitors_changed, bool enabled) {
  FailingRepairs none;
  watchdog_tick(app, state, monitors_changed, enabled, none);
}

void watchdog_tick(shell::App& app, AppState& state, bool monitors_changed, bool enabled,
                   FailingRepairs& failing) {
  trace("watchdog: tick");
  if (monitors_changed) {
    trace("watchdog: reconciling (monitor changed)");
    // Done before the windows are listed, so that the loop below works on the set the reconcile
    // leaves.
    ReconcileOutcome outcome = reconcile_and_store(app, state, enabled);
    for (const auto& e : outcome.errors) stderr_line("[overlay] monitor reconciliation: " + e);
  }

  // An overlay a desktop rule hides is meant to be hidden, as with the
  // overlays off.
  const HiddenOverlays hidden = hidden_overlays_of(state);
  for (const auto& window : list_overlay_windows(app)) {
    const std::string label = window->label();
    if (enabled && !hidden.contains(label)) {
      auto visible = window->is_visible();
      // A failed query counts as not visible and leads to a show; the hiding branch below does
      // nothing on one.
      if (!(visible && *visible)) {
        trace("watchdog: showing " + label);
        report_repair(failing, "show " + label, window->show());
      } else {
        // Reported as a success, so that a window that became visible by other means also ends its
        // recorded failure.
        report_repair(failing, "show " + label, {});
      }
      auto on_top = window->is_always_on_top();
      if (!(on_top && *on_top)) {
        trace("watchdog: restoring topmost " + label);
        report_repair(failing, "topmost " + label, window->set_always_on_top(true));
      } else {
        report_repair(failing, "topmost " + label, {});
      }
      // Asked again after the attempt: a window that still does not report itself on top, or
      // cannot be queried, gets the native repair.
      auto again = window->is_always_on_top();
      if (!(again && *again)) schedule_native_topmost(app, window);
    } else {
      auto visible = window->is_visible();
      if (visible && *visible) {
        trace("watchdog: hiding " + label);
        report_repair(failing, "hide " + label, window->hide());
      } else if (visible) {
        report_repair(failing, "hide " + label, {});
      }
    }
  }
}

void run_overlay_watchdog(shell::App& app, AppState& state, const WatchdogClock& clock) {
  OverlayWatchdog watchdog;
  while (!clock.sleep(kWatchdogInterval)) watchdog.check(app, state, clock.now());
}

Status start_overlay_watchdog(shell::App& app, AppState& state, HostThreads& threads) {
  return threads.start("the overlay watchdog", [&app, &state](const StopSignal& stop) {
    platform::install_crash_stack_for_thread();
    WatchdogClock clock;
    // Replaces the default sleep, which never reports a stop and would keep the loop running.
    clock.sleep = [&stop](std::chrono::milliseconds d) { return stop.wait_for(d); };
    run_overlay_watchdog(app, state, clock);
  });
}

}  // namespace velix
