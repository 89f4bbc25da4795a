/*
 * Keeps one overlay window on each monitor. Monitors are read from the shell, converted and
 * sorted, and the position in that order decides the label, so the same arrangement gives the same
 * labels however the shell lists it. The reconcile then destroys overlays whose label is no longer
 * wanted, creates missing ones, and places and configures the rest, collecting errors instead of
 * stopping. reconcile_and_store wraps this with a flag that keeps a second run from starting
 * inside the first, and saves the monitor layout.
 */
#include "overlay/reconcile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "common/stderr_line.h"
#include "common/trace.h"
#include "overlay/configure.h"
#include "roles/roles.h"

namespace velix {

uint32_t scale_to_milli(double scale) {
  double milli = std::round(scale * 1000.0);
  // Written as a negated test because each comparison with NaN is false; milli <= 0.0 would let
  // NaN through to the cast.
  if (!(milli > 0.0)) return 0;  // negative, zero and NaN
  // Must come before the cast: converting a double outside the target's range is undefined
  // behaviour. Infinity ends up here too.
  if (milli >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(milli);
}

MonitorGeometry to_geometry(const shell::Monitor& monitor) {
  return MonitorGeometry{monitor.x, monitor.y, monitor.width, monitor.height,
                         scale_to_milli(monitor.scale)};
}

void sort_monitors(std::vector<MonitorGeometry>& monitors) {
  std::stable_sort(monitors.begin(), monitors.end(),
                   [](const MonitorGeometry& a, const MonitorGeometry& b) {
                     if (a.x != b.x) return a.x < b.x;
                     if (a.y != b.y) return a.y < b.y;
                     if (a.width != b.width) return a.width < b.width;
                     return a.height < b.height;
                   });
}

std::vector<MonitorGeometry> enumerate_monitors(shell::App& app) {
  std::vector<MonitorGeometry> out;
  auto monitors = app.monitors();
  // Callers cannot tell a failed query from a shell without monitors; both give an empty list.
  if (!monitors) return out;
  out.reserve(monitors->size());
  for (const auto& m : *monitors) out.push_back(to_geometry(m));
  sort_monitors(out);
  return out;
}

std::vector<shell::WindowPtr> list_overlay_windows(shell::App& app) {
  std::vector<shell::WindowPtr> out;
  for (auto& w : app.windows()) {
    if (w && is_overlay_label(w->label())) out.push_back(w);
  }
  // Byte order puts "overlay-10" before "overlay-2", so an index into this list is not a monitor
  // index.
  std::sort(out.begin(), out.end(), [](const shell::WindowPtr& a, const shell::WindowPtr& b) {
    return a->label() < b->label();
  });
  return out;
}

// The trace lines here keep the wording the log has always had (".build()",
// "panic creating …: Any { .. }"): people and the desktop tests search the log
// for it. They name the steps below, not functions of that name.
Result<shell::WindowPtr> build_overlay_window(shell::App& app, const std::string& label,
                                              const MonitorGeometry& monitor) {
  trace("build_overlay_window: " + label + " at " + std::to_string(monitor.x) + "x" +
        std::to_string(monitor.y) + " size " + std::to_string(monitor.width) + "x" +
        std::to_string(monitor.height));
  const shell::WindowConfig config = overlay_window_config(label, monitor);
  trace("build_overlay_window: " + label + " calling .build()");
  auto window = app.create_window(config);
  if (!window) return Result<shell::WindowPtr>::fail(window.error());
  trace("build_overlay_window: " + label + " .build() succeeded");
  return window;
}

ReconcileOutcome reconcile_overlay_windows(shell::App& app, bool enabled,
                                           const HiddenOverlays& hidden) {
  ReconcileOutcome outcome;
  auto& errors = outcome.errors;
  trace(std::string("reconcile_overlay_windows: enabled=") + (enabled ? "true" : "false"));
  trace("reconcile: existing windows: " + quoted_labels(app.windows()));

  outcome.monitors = enumerate_monitors(app);
  // primary_monitor() can fail, or succeed with no monitor; in both cases the list stays empty.
  if (outcome.monitors.empty()) {
    auto primary = app.primary_monitor();
    if (primary && primary->has_value()) outcome.monitors.push_back(to_geometry(**primary));
  }
  const auto& monitors = outcome.monitors;

  // Two monitors give "overlay" and "overlay-1"; an existing "overlay-2" is then stale.
  std::set<std::string> wanted;
  for (std::size_t i = 0; i < monitors.size(); ++i) wanted.insert(overlay_label(i));

  // With no monitors, wanted is empty and each overlay would look stale. The check keeps the
  // windows when the monitors could not be read.
  if (!monitors.empty()) {
    for (auto& window : list_overlay_windows(app)) {
      const std::string label = window->label();
      if (wanted.contains(label)) continue;
      trace("reconcile: destroying stale " + label);
      if (auto s = window->destroy(); !s) {
        errors.push_back("failed to destroy stale " + label + ": " + s.error());
      }
    }
  } else {
    trace("reconcile: no monitors detected, skipping stale window cleanup");
  }

  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& monitor = monitors[i];
    const std::string label = overlay_label(i);
    shell::WindowPtr window = app.window(label);
    if (!window) {
      trace("reconcile: creating " + label);
      try {
        auto built = build_overlay_window(app, label, monitor);
        if (!built) {
          errors.push_back("failed to create " + label + ": " + built.error());
          continue;
        }
        window = std::move(*built);
      } catch (...) {
        std::string text = "reconcile: panic creating " + label + ": Any { .. }";
        trace(text);
        errors.push_back(std::move(text));
        continue;
      }
      if (!window) {
        errors.push_back("failed to create " + label + ": no window");
        continue;
      }
    }

    trace("reconcile: positioning " + label);
    // Placing comes before configuring, which may show the window, so it does not appear at its
    // old place first. A refused step is recorded and the next one still runs.
    if (auto s = window->set_position({monitor.x, monitor.y}); !s) {
      errors.push_back(label + " position failed: " + s.error());
    }
    trace("reconcile: sizing " + label);
    if (auto s = window->set_size({monitor.width, monitor.height}); !s) {
      errors.push_back(label + " size failed: " + s.error());
    }
    trace("reconcile: configuring " + label);
    // Switching the overlays on does not override a desktop rule.
    const bool shown = enabled && !hidden.contains(label);
    for (auto& e : configure_overlay(app, window, shown)) errors.push_back(std::move(e));
  }

  trace("reconcile_overlay_windows: done, " + std::to_string(errors.size()) + " errors");
  return outcome;
}

HiddenOverlays hidden_overlays_of(AppState& state) {
  auto guard = state.overlay.lock();
  if (guard.poisoned()) return {};
  return guard->hidden_by_rule;
}

ReconcileOutcome reconcile_and_store(shell::App& app, AppState& state, bool enabled) {
  bool expected = false;
  // Tests and raises the flag in one step, so two callers cannot both start. A window event
  // handler may also run in the middle of a reconcile, and a nested call from there is turned away
  // here.
  if (!state.reconciling.compare_exchange_strong(expected, true)) {
    return ReconcileOutcome{.skipped = true};
  }
  // The hidden set is a copy, so the overlay lock is not held while windows change and their
  // handlers run.
  ReconcileOutcome outcome = reconcile_overlay_windows(app, enabled, hidden_overlays_of(state));
  state.reconciling.store(false);
  auto guard = state.overlay.lock();
  // With a poisoned lock the old layout stays, but the caller still gets the new outcome.
  if (!guard.poisoned()) guard->monitor_layout = outcome.monitors;
  return outcome;
}

void run_startup_reconcile(shell::App& app, AppState& state) {
  trace("setup: initial overlay reconcile");
  ReconcileOutcome outcome = reconcile_and_store(app, state, true);
  for (const auto& e : outcome.errors) stderr_line("[overlay] startup: " + e);
}

}  // namespace velix
