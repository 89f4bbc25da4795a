#pragma once

#include <string>

#include "shell/shell.h"

namespace velix {

// The name of the calling thread for log lines: "main" on the main thread, the
// thread's own name elsewhere, "?" for a thread without one.
std::string current_thread_name(shell::App& app);

}  // namespace velix
