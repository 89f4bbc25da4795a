#include "app/setup.h"

#include <cstdlib>
#include <cstring>

#include "app/fatal.h"
#include "app/trace.h"
#include "overlay/reconcile.h"
#include "overlay/watchdog.h"

namespace velix {

std::string quoted_labels(const std::vector<shell::WindowPtr>& windows) {
  std::string out = "[";
  for (size_t i = 0; i < windows.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"' + windows[i]->label() + '"';
  }
  return out + "]";
}

void check_test_panic_hook() {
  const char* value = std::getenv("VELIX_TEST_PANIC");
  VELIX_INVARIANT(value == nullptr || std::strcmp(value, "1") != 0,
                  "VELIX_TEST_PANIC=1 asks setup to stop");
}

namespace {

void trace_startup_windows(shell::App& app) {
  trace("setup: windows at startup: " + quoted_labels(app.windows()));
}

void trace_setup_complete() { trace("setup: complete, cursor polling + watchdog started"); }

}  // namespace

Status run_setup(shell::App& app, AppState& state) {
  trace("setup: entered");
  check_test_panic_hook();
  trace_startup_windows(app);
  run_startup_reconcile(app, state);
  if (Status started = start_overlay_watchdog(app, state); !started) return started;
  trace_setup_complete();
  return {};
}

}  // namespace velix
