// Velix: trails behind the mouse cursor on every monitor.

#include <memory>

#include "app/startup.h"
#include "common/app_state.h"
#include "common/trace.h"
#include "shell/gtk/gtk_app.h"

int main() {
  // Logs, fatal-error hook and crash handler first, so everything after them
  // that fails leaves a record.
  velix::start_logs_and_handlers();
  // The system information reader inside is sampled once here, so the first
  // metrics call already has a CPU baseline.
  auto state = std::make_shared<velix::AppState>();
  // A shell that cannot start throws; the fatal-error hook records it and the
  // process ends non-zero.
  return velix::shell::gtk::run_app(velix::make_app_setup(state));
}
