#pragma once

// The process entry's own steps, in order: the log paths, an empty trace log,
// the fatal-error hook, the native crash handler, the first trace line; then
// the registrations handed to the shell.

#include <memory>

#include "common/app_state.h"
#include "common/host_threads.h"
#include "shell/shell.h"

namespace velix {

// Steps 1 to 5. Runs before any other thread of the program exists.
void start_logs_and_handlers();

// The windows, commands, window-event handler and setup step the shell runs.
// The background threads start on `threads`, which the caller stops and joins
// once the shell's loop has ended.
// A start in the background (at login) leaves the settings window hidden.
shell::AppSetup make_app_setup(const std::shared_ptr<AppState>& state, HostThreads& threads,
                               bool background = false);

}  // namespace velix
