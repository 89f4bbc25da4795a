#pragma once

// The one window-event handler for all windows. Overlay windows refuse to close
// and are expected never to take focus; closing the settings window only hides
// it; every destroyed window is traced.

#include <string_view>

#include "shell/shell.h"

namespace velix {

void on_window_event(shell::App& app, shell::WindowEvent& event);

}  // namespace velix
