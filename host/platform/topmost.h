#pragma once

// Raising a window to the top of the stacking order with the platform's own call,
// beside the shell's always-on-top setting.

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::platform {

// Raises the window's native window to the top, synchronously, after checking that
// it still exists (a destroyed window answers with handle value 0). Main thread only. Errors:
// "window handle unavailable: {reason}", "window handle is not X11", "window no longer exists", and
// the X error of the raise ("XRaiseWindow failed: {message} (X error {code})").
Status raise_to_top(shell::Window& window);

}  // namespace velix::platform
