#include "app/tray.h"

#include <cstdio>
#include <utility>

#include "overlay/repair.h"
#include "roles/roles.h"

namespace velix {

void restore_settings_window(shell::App& app) {
  shell::WindowPtr main = app.window(kSettingsWindowLabel);
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

void handle_tray_menu_item(shell::App& app, const std::string& id, const TrayRepair& repair) {
  if (id == "restore") {
    restore_settings_window(app);
  } else if (id == "repair") {
    if (repair) repair();
  } else if (id == "quit") {
    app.exit(0);
  }
}

shell::TrayConfig make_tray_config(shell::App& app, TrayRepair repair) {
  shell::TrayConfig config;
  config.tooltip = "Velix";
  config.items = {
      {"restore", "Show Settings"}, {"repair", "Repair Overlay"}, {"quit", "Quit Velix"}};
  config.on_menu_item = [&app, repair = std::move(repair)](const std::string& id) {
    handle_tray_menu_item(app, id, repair);
  };
  config.on_activate = [&app] { restore_settings_window(app); };
  return config;
}

Status build_velix_tray(shell::App& app, TrayRepair repair) {
  Status built = app.build_tray(make_tray_config(app, std::move(repair)));
  if (!built) {
    std::fprintf(stderr, "[tray] failed to build tray icon: %s\n", built.error().c_str());
  }
  return built;
}

Status build_velix_tray(shell::App& app, AppState& state) {
  return build_velix_tray(app, [&app, &state] {
    // On the main thread already.
    repair_from_tray(app, state);
  });
}

}  // namespace velix
