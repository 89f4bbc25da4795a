/*
 * Claims the instance lock for a display and handles both outcomes: a later start asks the running
 * copy to show its settings window, while the first start answers such requests. Failing to claim
 * is only reported and gives an empty claim, so the program can run without the check. The claim
 * has to outlive the app's run, because the wrapped setup step keeps a raw pointer to its lock.
 */
#include "app/single_instance.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/tray.h"
#include "common/dispatch.h"
#include "common/trace.h"
#include "platform/user_dirs.h"

namespace velix {

namespace {

void report(const std::string& line) { std::fprintf(stderr, "[main] %s\n", line.c_str()); }

}  // namespace

InstanceClaim claim_single_instance(const std::filesystem::path& runtime_dir,
                                    std::string_view display) {
  auto lock = platform::InstanceLock::acquire(platform::instance_paths(runtime_dir, display));
  if (!lock) {
    report("running without the single-instance check: " + lock.error());
    return {};
  }
  return {std::move(*lock)};
}

InstanceClaim claim_single_instance() {
  auto dir = platform::runtime_dir();
  if (!dir) {
    report("running without the single-instance check: " + dir.error());
    return {};
  }
  const char* display = std::getenv("DISPLAY");
  // An empty variable counts as unset; with neither set, the display is an empty string.
  if (display == nullptr || *display == '\0') display = std::getenv("WAYLAND_DISPLAY");
  return claim_single_instance(*dir, display ? display : "");
}

// claim.lock must not be null here, unlike in answer_later_starts.
int hand_over_to_running_copy(const InstanceClaim& claim, std::chrono::milliseconds timeout) {
  if (Status asked = claim.lock->ask_to_show(timeout); !asked) {
    report("Velix is already running, but asking it to show its settings window failed: " +
           asked.error());
    return 1;
  }
  std::printf("Velix is already running: its settings window is in front.\n");
  return 0;
}

void answer_later_starts(shell::AppSetup& setup, const InstanceClaim& claim) {
  platform::InstanceLock* lock = claim.lock.get();
  if (lock == nullptr || !lock->held()) return;
  // The step already in place runs first and its result is the one returned; a failure to serve is
  // only reported.
  setup.setup = [inner = std::move(setup.setup), lock](shell::App& app) {
    Status done = inner ? inner(app) : Status{};
    // The App lives until the process ends, so the serving thread may keep it.
    Status served = lock->serve([&app] {
      trace("instance: a second start asked for the settings window");
      // Waits for the main thread, so success means that the restore call has run.
      auto shown = run_on_main_thread_and_wait<bool>(app, [&app]() -> Result<bool> {
        restore_settings_window(app);
        return true;
      });
      return shown.ok();
    });
    if (!served) report("later starts cannot reach this one: " + served.error());
    return done;
  };
}

}  // namespace velix
