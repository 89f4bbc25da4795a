/*
 * Decides which overlays have to step aside and carries the decision out. The loop runs on a host
 * thread: a pass copies changed settings out of the shared state, updates the key combination,
 * works out a set of labels with reasons and posts it if it differs from the last one posted. The
 * main thread then stores that set in the state and hides or shows the windows that differ. Key
 * presses take the same route, as posted switches. The shared overlay state is read and written
 * under its lock, and a poisoned lock ends the step without a change.
 */
#include "overlay/desktop_rules.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/stderr_line.h"
#include "common/trace.h"
#include "overlay/configure.h"
#include "overlay/overlay_state.h"
#include "overlay/reconcile.h"
#include "platform/crash.h"
#include "platform/gnome_extension.h"
#include "roles/roles.h"

namespace velix {

namespace {

// Returns a pointer into the payload, so it is valid only as long as the payload lives unchanged.
// A missing payload, a "global" that is no object and an absent field all give null.
const shell::Json* global_field(const std::optional<shell::Json>& payload, const char* name) {
  if (!payload || !payload->is_object()) return nullptr;
  const auto global = payload->find("global");
  if (global == payload->end() || !global->is_object()) return nullptr;
  const auto field = global->find(name);
  return field == global->end() ? nullptr : &*field;
}

// Length shared by two ranges, 0 when they are apart: 1900 to 2200 and 0 to 1920 share 20. Without
// the floor at 0, two negative lengths would multiply to a positive area.
int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

DesktopRuleSettings desktop_rule_settings(const std::optional<shell::Json>& payload) {
  DesktopRuleSettings out;
  if (const auto* flag = global_field(payload, "hideOverFullscreen"); flag && flag->is_boolean()) {
    out.hide_over_fullscreen = flag->get<bool>();
  }
  if (const auto* list = global_field(payload, "hideOverApps"); list && list->is_array()) {
    for (const auto& entry : *list) {
      // The limit counts names kept, not entries read, so skipped entries do not use it up. Of 60
      // different valid names the first 50 stay.
      if (out.hide_over_apps.size() == kMaxHiddenApps) break;
      if (!entry.is_string()) continue;
      const auto& name = entry.get_ref<const std::string&>();
      if (name.empty() || name.size() > kMaxAppNameLength) continue;
      if (std::find(out.hide_over_apps.begin(), out.hide_over_apps.end(), name) !=
          out.hide_over_apps.end()) {
        continue;
      }
      out.hide_over_apps.push_back(name);
    }
  }
  if (const auto* text = global_field(payload, "toggleHotkey"); text && text->is_string()) {
    const auto& value = text->get_ref<const std::string&>();
    // An empty text turns the combination off, while a text that does not parse leaves the default
    // in place.
    if (value.empty()) {
      out.toggle_hotkey.reset();
    } else if (auto combo = platform::parse_key_combo(value)) {
      out.toggle_hotkey = std::move(combo);
    }
  }
  return out;
}

std::optional<std::size_t> monitor_of_window(const std::vector<MonitorGeometry>& monitors,
                                             const platform::ActiveWindow& window) {
  // Edges are worked out in 64 bits, since a 32-bit position plus a 32-bit size could wrap.
  const int64_t left = window.x;
  const int64_t top = window.y;
  const int64_t right = left + window.width;
  const int64_t bottom = top + window.height;
  const int64_t cx = left + window.width / 2;
  const int64_t cy = top + window.height / 2;
  std::optional<std::size_t> best;
  int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const int64_t mx1 = int64_t{m.x} + m.width;
    const int64_t my1 = int64_t{m.y} + m.height;
    // The right and bottom edges are exclusive, so a centre at x 1920 is outside a monitor
    // spanning 0 to 1920 and inside its neighbour that starts at 1920.
    if (cx >= m.x && cx < mx1 && cy >= m.y && cy < my1) return i;
    const int64_t area = overlap(left, right, m.x, mx1) * overlap(top, bottom, m.y, my1);
    // Reached only while no monitor has held the centre. A window at 1900,1050 of 300 by 100 has
    // its centre at 2050,1100, below a 1920 by 1080 monitor at 0,0, but shares 20 by 30 = 600 with
    // it. The strict comparison leaves out monitors with no overlap and gives a tie to the lower
    // index.
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  return best;
}

HiddenOverlays overlays_to_hide(const std::vector<MonitorGeometry>& monitors,
                                const std::optional<platform::ActiveWindow>& active,
                                const DesktopRuleSettings& settings) {
  HiddenOverlays hidden;
  if (!active) return hidden;
  std::string reason;
  if (settings.hide_over_fullscreen && active->fullscreen) {
    reason = "full-screen window active";
  } else if (std::find(settings.hide_over_apps.begin(), settings.hide_over_apps.end(),
                       active->app_class) != settings.hide_over_apps.end()) {
    reason = "listed app " + active->app_class + " active";
  } else {
    return hidden;
  }
  // The index becomes the label, so the monitors must be in the same order as the one the overlays
  // were labelled in.
  if (auto index = monitor_of_window(monitors, *active)) hidden[overlay_label(*index)] = reason;
  return hidden;
}

std::optional<std::string> overlays_held_back(bool gnome_wayland_session,
                                              std::optional<platform::CursorSource> source) {
  // An absent source also differs from XWayland, so nothing is held back before the source is
  // known.
  if (!gnome_wayland_session || source != platform::CursorSource::XWayland) return std::nullopt;
  return "native windows would lose the pointer until the Velix extension runs in GNOME Shell";
}

HiddenOverlays every_overlay(const std::vector<MonitorGeometry>& monitors,
                             const std::string& reason) {
  HiddenOverlays hidden;
  for (std::size_t i = 0; i < monitors.size(); ++i) hidden[overlay_label(i)] = reason;
  return hidden;
}

void apply_hidden_overlays(shell::App& app, AppState& state, const HiddenOverlays& hidden) {
  HiddenOverlays before;
  bool enabled = true;
  {
    auto guard = state.overlay.lock();
    if (guard.poisoned()) return;
    // The set is stored even while the overlays are off, so that switching them on later can
    // respect it. The old set is taken in the same locked step, and the lock is released before
    // any window is touched.
    before = std::exchange(guard->hidden_by_rule, hidden);
    enabled = guard->enabled;
  }
  for (const auto& window : list_overlay_windows(app)) {
    const std::string label = window->label();
    const auto now = hidden.find(label);
    const auto was = before.find(label);
    if (now != hidden.end()) {
      // The same reason as before means the window was already dealt with. A changed reason is
      // traced and hides it again.
      if (was != before.end() && was->second == now->second) continue;
      trace("desktop_rules: hiding " + label + " (" + now->second + ")");
      if (!enabled) continue;
      if (auto s = window->hide(); !s) {
        stderr_line("[overlay] desktop rules: hide " + label + " failed: " + s.error());
      }
    } else if (was != before.end()) {
      trace("desktop_rules: showing " + label + " (no rule applies)");
      if (!enabled) continue;
      // Showing goes through the full enabling, so click-through, focus and the topmost position
      // are applied again along with show.
      for (const auto& e : configure_overlay(app, window, true)) {
        stderr_line("[overlay] desktop rules: " + e);
      }
    }
  }
}

void toggle_overlays_by_hotkey(shell::App& app, AppState& state) {
  bool enabled = true;
  {
    auto guard = state.overlay.lock();
    if (guard.poisoned()) return;
    enabled = guard->enabled;
  }
  trace(std::string("hotkey: pressed, switching the overlays ") + (enabled ? "off" : "on"));
  if (auto status = set_overlay_enabled_internal(app, state, !enabled); !status) {
    stderr_line("[overlay] hotkey: " + status.error());
  }
}

shell::Json to_json(const HotkeyStatus& status) {
  shell::Json out = shell::Json::object();
  out["hotkey"] = status.hotkey;
  out["registered"] = status.registered;
  out["error"] = status.error;
  return out;
}

DesktopRules::DesktopRules(shell::App& app, AppState& state,
                           std::unique_ptr<platform::DesktopWatcher> watcher)
    : app_(app),
      state_(state),
      watcher_(std::move(watcher)),
      gnome_wayland_(platform::is_gnome_wayland_session(std::getenv("WAYLAND_DISPLAY"),
                                                        std::getenv("XDG_SESSION_TYPE"),
                                                        std::getenv("XDG_CURRENT_DESKTOP"))) {}

void DesktopRules::update_hotkey(const std::optional<platform::KeyCombo>& wanted) {
  const std::string text = wanted ? platform::key_combo_text(*wanted) : "";
  // Before the first pass hotkey_ is absent and differs even from "", so the first call always
  // reaches the watcher. The text is stored before the grab, so a refused combination is not tried
  // again until the setting changes.
  if (hotkey_ == text) return;
  hotkey_ = text;
  HotkeyStatus status{text, false, ""};
  const Status grabbed = watcher_->grab_hotkey(wanted);
  if (text.empty()) {
    trace("hotkey: none");
  } else if (grabbed) {
    status.registered = true;
    trace("hotkey: " + text + " registered " + watcher_->hotkey_route());
  } else {
    status.error = grabbed.error();
    trace("hotkey: " + text + " not registered: " + grabbed.error() + " (" +
          watcher_->hotkey_route() + ")");
  }
  {
    auto guard = state_.overlay.lock();
    if (guard.poisoned()) return;
    guard->hotkey = status;
  }
  (void)app_.emit("hotkey-state-changed", to_json(status));
}

void DesktopRules::pass() {
  std::optional<shell::Json> payload;
  bool fresh = false;
  {
    auto guard = state_.overlay.lock();
    if (guard.poisoned()) return;
    // An absent revision counts as different, so the first pass always reads the settings. The
    // payload is copied under the lock and parsed after it is released.
    if (settings_revision_ != guard->revision) {
      settings_revision_ = guard->revision;
      payload = guard->last_settings;
      fresh = true;
    }
  }
  if (fresh) settings_ = desktop_rule_settings(payload);
  update_hotkey(settings_.toggle_hotkey);

  const auto monitors = enumerate_monitors(app_);
  const auto held = overlays_held_back(gnome_wayland_, platform::live_cursor_source());
  // Holding back takes precedence, and the active window is not even asked for then.
  HiddenOverlays hidden = held ? every_overlay(monitors, *held)
                               : overlays_to_hide(monitors, watcher_->active_window(), settings_);
  // The first pass posts even an empty set, because posted_ is still absent. Later an unchanged
  // set costs the main thread nothing.
  if (posted_ == hidden) return;
  posted_ = hidden;
  (void)app_.run_on_main_thread([&app = app_, &state = state_, hidden = std::move(hidden)] {
    apply_hidden_overlays(app, state, hidden);
  });
}

void DesktopRules::wait() {
  const int presses = watcher_->wait(kDesktopCheckInterval);
  // One task per press, and each reads the switch when it runs, so two presses cancel out.
  for (int i = 0; i < presses; ++i) {
    (void)app_.run_on_main_thread(
        [&app = app_, &state = state_] { toggle_overlays_by_hotkey(app, state); });
  }
}

void DesktopRules::run(const StopSignal& stop) {
  // The stop signal is looked at between rounds, so a stop takes effect once the current pass and
  // wait are over.
  while (!stop.stopped()) {
    pass();
    wait();
  }
}

Status start_desktop_rules(shell::App& app, AppState& state, HostThreads& threads) {
  return threads.start("the desktop rules", [&app, &state](const StopSignal& stop) {
    platform::install_crash_stack_for_thread();
    auto watcher = platform::open_desktop_watcher();
    if (!watcher) {
      stderr_line("[overlay] desktop rules unavailable: " + watcher.error());
      return;
    }
    DesktopRules rules(app, state, std::move(*watcher));
    rules.run(stop);
  });
}

}  // namespace velix
