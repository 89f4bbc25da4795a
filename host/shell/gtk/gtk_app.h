#pragma once

#include <optional>
#include <string>

#include "shell/shell.h"

namespace velix::shell::gtk {

// Runs the application on GTK 3 + WebKitGTK, on GDK's X11 backend (XWayland in a
// Wayland session): creates the configured windows in
// order, calls the setup step, then runs the event loop until App::exit(code) and
// returns code. When the display cannot be opened, a window cannot be created or
// setup fails, it throws std::runtime_error("running the application failed: …"),
// so the process entry's fatal-error hook records it.
int run_app(const AppSetup& setup);

// The compiled-in logo as every window's default icon.
void install_default_icon();
// The logo written to the user's cache for the tray, or nothing when it cannot be.
std::optional<std::string> tray_icon_path();

}  // namespace velix::shell::gtk
