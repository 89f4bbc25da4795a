#pragma once

// The setup step: run once by the shell on the main thread, after the
// configured windows exist and before the event loop starts.

#include <string>
#include <vector>

#include "overlay/app_state.h"
#include "shell/shell.h"

namespace velix {

Status run_setup(shell::App& app, AppState& state);

// ["main", "overlay"]: the labels in double quotes, comma-separated, bracketed.
std::string quoted_labels(const std::vector<shell::WindowPtr>& windows);

// Test hook: with VELIX_TEST_PANIC=1 in the environment, setup fails an
// invariant, so the end-to-end tests can see the fatal-error hook at work in the
// real program. Nothing else reads the environment.
void check_test_panic_hook();

}  // namespace velix
