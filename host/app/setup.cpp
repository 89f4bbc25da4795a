#include "app/setup.h"

#include "app/fatal.h"
#include "app/tray.h"
#include "common/trace.h"
#include "messaging/cursor_feed.h"
#include "overlay/desktop_rules.h"
#include "overlay/reconcile.h"
#include "overlay/watchdog.h"
#include "roles/roles.h"

namespace velix {

namespace {

void trace_startup_windows(shell::App& app) {
  trace("setup: windows at startup: " + quoted_labels(app.windows()));
}

// After the first reconcile, so the feed never runs before overlay windows
// exist and the watchdog never repairs windows still being created. A thread
// the system refuses is fatal.
void start_background_threads(shell::App& app, AppState& state, const BackgroundThreads& threads) {
  if (Status feed = threads.cursor_feed(app, state); !feed) {
    fatal_error(VELIX_HERE, feed.error());
  }
  if (Status watchdog = threads.watchdog(app, state); !watchdog) {
    fatal_error(VELIX_HERE, watchdog.error());
  }
  if (threads.desktop_rules) {
    if (Status rules = threads.desktop_rules(app, state); !rules) {
      fatal_error(VELIX_HERE, rules.error());
    }
  }
}

void trace_setup_complete() { trace("setup: complete, cursor polling + watchdog started"); }

}  // namespace

BackgroundThreads default_background_threads(HostThreads& owner) {
  return {
      [&owner](shell::App& app, AppState& state) { return start_cursor_feed(app, state, owner); },
      [&owner](shell::App& app, AppState& state) {
        return start_overlay_watchdog(app, state, owner);
      },
      [&owner](shell::App& app, AppState& state) {
        return start_desktop_rules(app, state, owner);
      }};
}

Status run_setup(shell::App& app, AppState& state, const BackgroundThreads& threads) {
  trace("setup: entered");
  trace_startup_windows(app);
  // Writes its own stderr line on failure; the program goes on without a tray.
  (void)build_velix_tray(app, state);
  run_startup_reconcile(app, state);
  start_background_threads(app, state, threads);
  trace_setup_complete();
  return {};
}

}  // namespace velix
