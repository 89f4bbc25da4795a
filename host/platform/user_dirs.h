#pragma once

// The user's own folders and the running program's file, as the XDG base
// directory rules and the system give them.

#include <filesystem>

#include "shell/result.h"

namespace velix::platform {

// The folder an XDG variable names when it holds an absolute path (the rules
// say to ignore relative ones), else `home` joined with `fallback`. Fails when
// neither is absolute.
Result<std::filesystem::path> pick_user_dir(const char* xdg_value, const char* home,
                                            const char* fallback);

// The home folder: $HOME, else the password database.
Result<std::filesystem::path> home_dir();

// $XDG_CONFIG_HOME, else ~/.config.
Result<std::filesystem::path> config_home();

// Per-session runtime files: $XDG_RUNTIME_DIR, else the cache folder
// ($XDG_CACHE_HOME, else ~/.cache), which is where GLib falls back too.
Result<std::filesystem::path> runtime_dir();

// The running program's own file. After a package upgrade replaced it the
// system reports the old path; that path is still the one to start.
Result<std::filesystem::path> executable_path();

}  // namespace velix::platform
