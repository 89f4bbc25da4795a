#pragma once

// The command dispatcher: the eight host commands, their argument checks and the
// JSON form of their results.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messaging/records.h"
#include "overlay/app_state.h"
#include "shell/shell.h"

namespace velix {

// The names the dispatcher answers; the shell rejects every other name itself.
const std::vector<std::string>& command_names();

// Checks the call's arguments, runs the command's body on the calling thread and
// writes its result as JSON; argument errors and body errors reject the call.
Result<shell::Json> dispatch_command(shell::App& app, AppState& state,
                                     const shell::CommandCall& call);

shell::CommandHandler make_command_handler(shell::App& app, AppState& state);

// For an entry that registers its commands before the shell has made its App:
// `attach` (from the setup step, before the event loop runs) hands the App over;
// a call that arrives before that rejects.
struct LateCommandHandler {
  shell::CommandHandler handler;
  std::function<void(shell::App&)> attach;
};
LateCommandHandler make_late_command_handler(const std::shared_ptr<AppState>& state);

// The `payload` argument as a SettingsPayload: an object with `global` (any
// value) and `trails` (an array), written back in that order.
Result<shell::Json> arg_settings_payload(const shell::CommandCall& call);

// Body of `get_monitor_count`.
MonitorCount get_monitor_count(shell::App& app);

}  // namespace velix
