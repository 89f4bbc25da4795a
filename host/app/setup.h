#pragma once

// The setup step: run once by the shell on the main thread, after the
// configured windows exist and before the event loop starts.

#include <functional>
#include <string>
#include <vector>

#include "common/app_state.h"
#include "common/host_threads.h"
#include "shell/shell.h"

namespace velix {

// Starts one background thread (one of the host threads, joined at quit);
// fails only when the system refuses the thread.
using ThreadStarter = std::function<Status(shell::App&, AppState&)>;

struct BackgroundThreads {
  ThreadStarter cursor_feed;  // first
  ThreadStarter watchdog;     // second
  // Third, when set: the desktop rules (full-screen apps, listed apps, the key
  // combination).
  ThreadStarter desktop_rules;
};

// The cursor feed, the overlay watchdog and the desktop rules, started on
// `owner`'s threads.
BackgroundThreads default_background_threads(HostThreads& owner);

Status run_setup(shell::App& app, AppState& state, const BackgroundThreads& threads);

}  // namespace velix
