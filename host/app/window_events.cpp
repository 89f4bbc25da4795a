#include "app/window_events.h"

#include <cstdio>
#include <string>

#include "common/trace.h"
#include "roles/roles.h"

namespace velix {

namespace {

void hide_settings_window(shell::App& app, const std::string& label) {
  auto window = app.window(label);
  if (!window) return;
  if (auto hidden = window->hide(); !hidden) {
    std::fprintf(stderr, "[main] failed to hide settings window: %s\n", hidden.error().c_str());
  }
}

}  // namespace

void on_window_event(shell::App& app, shell::WindowEvent& event) {
  using Kind = shell::WindowEvent::Kind;
  const std::string& label = event.label;
  switch (event.kind) {
    case Kind::CloseRequested:
      if (is_overlay_label(label)) {
        event.prevent_close = true;
        trace("window_event: prevented close of " + label);
      } else if (label == kSettingsWindowLabel) {
        event.prevent_close = true;
        hide_settings_window(app, label);
      }
      break;
    case Kind::Destroyed:
      trace("window_event: " + label + " destroyed");
      break;
    case Kind::Focused:
      if (is_overlay_label(label)) {
        trace("window_event: overlay " + label + " gained focus (unexpected)");
      }
      break;
  }
}

bool settings_page_may_be_released(AppState& state) {
  auto overlay = state.overlay.lock();
  if (overlay.poisoned() || !overlay->last_settings) return false;
  const shell::Json& settings = *overlay->last_settings;
  const auto global = settings.find("global");
  if (global == settings.end() || !global->is_object()) return true;
  const auto swap = global->find("autoSwapBundles");
  // The page sanitises what it sends; only a plain true runs the swap.
  return swap == global->end() || *swap != shell::Json(true);
}

}  // namespace velix
