#pragma once

// The one window-event handler for all windows. Overlay windows refuse to close
// and are expected never to take focus; closing the settings window only hides
// it; every destroyed window is traced.

#include <string_view>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

void on_window_event(shell::App& app, shell::WindowEvent& event);

// Whether the settings page, hidden in the tray, may give up its web view. It
// stays while it runs what must go on without a window (the automatic bundle
// swap), while the host holds no settings from it yet (it has not finished
// starting), and when the overlay state cannot be read.
bool settings_page_may_be_released(AppState& state);

}  // namespace velix
