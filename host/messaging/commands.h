#pragma once

// The command dispatcher: the eight host commands, their argument checks and the
// JSON form of their results.

#include <memory>
#include <string>
#include <vector>

#include "common/app_state.h"
#include "messaging/records.h"
#include "shell/shell.h"

namespace velix {

// The names the dispatcher answers; the shell rejects every other name itself.
const std::vector<std::string>& command_names();

// Whether the window `label` may call `command` (see CommandAccess). A name the
// dispatcher does not answer is not refused here: the shell finds no command.
bool command_allowed(std::string_view label, std::string_view command);

// Checks the call's arguments, runs the command's body on the calling thread and
// writes its result as JSON; argument errors and body errors reject the call.
Result<shell::Json> dispatch_command(shell::App& app, AppState& state,
                                     const shell::CommandCall& call);

// The dispatcher as the shell calls it, against the state it shares with the
// rest of the program.
shell::CommandHandler make_command_handler(std::shared_ptr<AppState> state);

// The `payload` argument as a SettingsPayload: an object with `global` (any
// value) and `trails` (an array), written back in that order.
Result<shell::Json> arg_settings_payload(const shell::CommandCall& call);

// Body of `get_monitor_count`.
MonitorCount get_monitor_count(shell::App& app);

}  // namespace velix
