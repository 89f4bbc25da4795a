#pragma once

// The setup step: run once by the shell on the main thread, after the
// configured windows exist and before the event loop starts.

#include <functional>
#include <string>
#include <vector>

#include "common/app_state.h"
#include "shell/shell.h"

namespace velix {

// Starts one background thread (detached, for the life of the process);
// fails only when the system refuses the thread.
using ThreadStarter = std::function<Status(shell::App&, AppState&)>;

struct BackgroundThreads {
  ThreadStarter cursor_feed;  // first
  ThreadStarter watchdog;     // second
};

// The cursor feed and the overlay watchdog.
BackgroundThreads default_background_threads();

Status run_setup(shell::App& app, AppState& state,
                 const BackgroundThreads& threads = default_background_threads());

// Test hook: with VELIX_TEST_PANIC=1 in the environment, setup fails an
// invariant, so the end-to-end tests can see the fatal-error hook at work in the
// real program. Nothing else reads the environment.
void check_test_panic_hook();

}  // namespace velix
