#pragma once

#include "shell/shell.h"

namespace velix::shell::gtk {

// Test build only: listens on a Unix socket at `path`. Each line received is
// {"window": label, "script": js}; the script runs in that window's page as the
// body of an async function and the answer is one line, {"ok":true,"value":…}
// or {"ok":false,"error":"…"}. `app` is the GTK backend's application.
void start_test_automation(App& app, const char* path);

}  // namespace velix::shell::gtk
