#include "app/startup.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/fatal.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "common/trace.h"
#include "messaging/commands.h"
#include "platform/crash.h"
#include "platform/cursor.h"
#include "platform/temp_dir.h"
#include "roles/roles.h"

namespace velix {

void start_logs_and_handlers() {
  const std::filesystem::path dir = platform::temp_dir();
  const std::string trace_path = (dir / kTraceLogName).string();
  const std::string crash_path = (dir / kCrashLogName).string();
  set_log_paths(trace_path, crash_path);
  empty_trace_log();
  install_fatal_error_hook(trace_path, crash_path);

  platform::CrashSinks sinks;
  sinks.replace_crash_log = [](const char* text, size_t length) {
    replace_file(crash_log_path(), text, length);
  };
  sinks.trace = [](const char* text, size_t length) { trace(std::string_view(text, length)); };
  platform::install_crash_handler(sinks);

  trace("=== Velix starting ===");
  if (platform::is_wayland_session(std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("XDG_SESSION_TYPE"))) {
    // The overlays need X11 calls (input shape, stacking), which a native
    // Wayland window has none of; the shell forces GDK's X11 backend.
    trace("startup: Wayland session: using GDK's X11 backend (XWayland)");
  }
}

shell::AppSetup make_app_setup(const std::shared_ptr<AppState>& state, HostThreads& threads,
                               bool background) {
  shell::AppSetup setup;
  setup.windows = configured_windows(background);
  setup.commands = command_names();
  setup.command_handler = make_command_handler(state);
  setup.on_window_event = on_window_event;
  setup.setup = [state, &threads](shell::App& app) {
    return run_setup(app, *state, default_background_threads(threads));
  };
  setup.capability = capability_covers;
  setup.command_allowed = command_allowed;
  setup.window_op_allowed = window_op_allowed;
  setup.page_may_be_released = [state](std::string_view label) {
    return label == kSettingsWindowLabel && settings_page_may_be_released(*state);
  };
  // A fault on a command thread leaves a crash record too.
  setup.thread_init = platform::install_crash_stack_for_thread;
  return setup;
}

}  // namespace velix
