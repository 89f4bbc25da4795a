#pragma once

// The tray icon: the user's handle on the running program. "Show Settings"
// brings the settings window back, "Repair Overlay" runs the tray repair and
// "Quit Velix" ends the program with exit code 0.

#include <functional>
#include <string>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

using TrayRepair = std::function<void()>;

// Show, un-minimise and focus "main"; each failed step is skipped.
void restore_settings_window(shell::App& app);

// Runs the action of a menu item id; other ids do nothing. Main thread.
void handle_tray_menu_item(shell::App& app, const std::string& id, const TrayRepair& repair);

// The tray's tooltip, items and handlers.
shell::TrayConfig make_tray_config(shell::App& app, TrayRepair repair);

// Builds the tray; a failure leaves the program without one and is written to
// stderr as "[tray] failed to build tray icon: {error}".
Status build_velix_tray(shell::App& app, TrayRepair repair);

// The program's tray: "Repair Overlay" runs the tray's repair (repair_from_tray).
Status build_velix_tray(shell::App& app, AppState& state);

}  // namespace velix
