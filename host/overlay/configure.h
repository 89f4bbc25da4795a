#pragma once

// What makes an overlay window stay out of the user's way: click-through, never
// focused, always on top, and shown only while the overlays are on.

#include <string>
#include <vector>

#include "shell/shell.h"

namespace velix {

// Applies the enable switch to one overlay window. Every step runs even when an
// earlier one failed; each failure is one entry of the result. Main thread.
std::vector<std::string> configure_overlay(shell::App& app, const shell::WindowPtr& window,
                                           bool enabled);

// Raises the window to the top on the main thread: at once when called there,
// otherwise posted without waiting. Failures go to standard error.
void schedule_native_topmost(shell::App& app, const shell::WindowPtr& window);

// Raises the window's native window to the top, synchronously. Main thread.
Status apply_native_topmost(shell::Window& window);

}  // namespace velix
