// Velix: trails behind the mouse cursor on every monitor.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "app/startup.h"
#ifdef VELIX_TEST_HOOKS
#include "app/test_hooks.h"
#endif
#include "common/app_state.h"
#include "common/trace.h"
#include "shell/gtk/gtk_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const auto line = velix::parse_command_line(arguments);
  if (!line) {
    std::cerr << line.error() << '\n';
    return velix::kUsageExitCode;
  }
  // One copy per user and display. Before the logs: a second start must leave
  // the running copy's trace log as it is.
  const velix::InstanceClaim instance = velix::claim_single_instance();
  if (instance.another_runs()) return velix::hand_over_to_running_copy(instance);

  // Logs, fatal-error hook and crash handler first, so everything after them
  // that fails leaves a record.
  velix::start_logs_and_handlers();
  // The system information reader inside is sampled once here, so the first
  // metrics call already has a CPU baseline.
  auto state = std::make_shared<velix::AppState>();
  // The feed, the watchdog and the desktop rules: joined below, before anything
  // they use is freed.
  velix::HostThreads threads;
  if (line->background) velix::trace("startup: started at login, the settings window stays hidden");
  velix::shell::AppSetup setup = velix::make_app_setup(state, threads, line->background);
  velix::answer_later_starts(setup, instance);
#ifdef VELIX_TEST_HOOKS
  velix::add_test_hooks(setup);
#endif
  // A shell that cannot start throws; the fatal-error hook records it and the
  // process ends non-zero. When the loop has ended, run_app has joined the
  // command threads; the feed and the watchdog follow before anything is freed.
  const int code = velix::shell::gtk::run_app(setup);
  threads.stop_and_join();
  return code;
}
