#pragma once

// Start at login: the entry "velix.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), which desktop sessions read when the user logs
// in. The folder comes from the user's environment and the program path from
// the system; nothing a page sends ever becomes part of a path.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix {

inline constexpr const char* kAutostartFileName = "velix.desktop";
// The one argument the program takes: the entry starts it with it, and a copy
// started so stays in the tray (overlays on, the settings window not shown).
inline constexpr const char* kLoginArgument = "--background";

// <config home>/autostart/velix.desktop
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home);

// The Exec value that starts `program`: quoted and escaped as desktop entries
// require. Fails for a relative path or one holding control characters, which
// an entry cannot carry.
Result<std::string> desktop_exec_value(std::string_view program);

// The whole entry for an Exec value; the program is started with kLoginArgument.
std::string autostart_entry_text(std::string_view exec_value);

// Whether a session would start the entry: a [Desktop Entry] group with an
// Exec key, not Hidden=true and not X-GNOME-Autostart-enabled=false (the ways
// desktops switch an entry off without deleting it).
bool entry_starts_at_login(std::string_view text);

// Whether the entry at `entry` starts the program at login; a missing entry
// means no.
Result<bool> read_autostart(const std::filesystem::path& entry);

// Writes the entry for `program` (creating the folder; the file is replaced in
// one step, so a session never reads half of it) or removes it. Answers what
// is on disk afterwards.
Result<bool> write_autostart(const std::filesystem::path& entry, bool enabled,
                             const std::filesystem::path& program);

// The bodies of `get_autostart` and `set_autostart`, on the user's own folder
// and this program's file. The result record is {"enabled": boolean}.
Result<shell::Json> get_autostart();
Result<shell::Json> set_autostart(bool enabled);

}  // namespace velix
