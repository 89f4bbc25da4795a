#pragma once

// The settings broadcast: keeps the settings page's payload as the last settings,
// applies the overlay switch it carries, and relays it to every page.

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

// `payload` is a SettingsPayload as the argument check left it: an object with
// `global` (any value) and `trails` (an array). Both are opaque here except
// `global.overlayEnabled` when it is a boolean.
Status broadcast_settings(shell::App& app, AppState& state, const shell::Json& payload);

}  // namespace velix
