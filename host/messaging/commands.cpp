/*
 * Maps the command names a page can call to their bodies, and holds the rule for which window may
 * call which. The shell's handler passes a call to dispatch_command, which finds the row by name
 * and runs its body; a body checks its arguments, calls the part of the host that does the work
 * and turns the outcome into JSON or an error text. command_names and command_allowed read the
 * same table, so a command added there is listed, access-checked and callable at once.
 */
#include "messaging/commands.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

#include "common/trace.h"
#include "messaging/autostart.h"
#include "messaging/broadcast.h"
#include "overlay/desktop_rules.h"
#include "overlay/overlay_state.h"
#include "overlay/repair.h"
#include "platform/cursor.h"
#include "platform/desktop.h"
#include "platform/gnome_extension.h"
#include "roles/roles.h"
#include "shell/args.h"

namespace velix {

namespace {

using shell::CommandCall;
using shell::Json;
using JsonResult = Result<Json>;

// Passes an error on unchanged; a value goes through the to_json overload for its type, so a new
// result type needs one before it can be used here.
template <class T>
JsonResult as_json(const Result<T>& result) {
  if (!result) return JsonResult::fail(result.error());
  return to_json(*result);
}

// A command with nothing to report answers JSON null on success.
JsonResult as_json(const Status& status) {
  if (!status) return JsonResult::fail(status.error());
  return Json(nullptr);
}

using Body = JsonResult (*)(shell::App&, AppState&, const CommandCall&);

bool in_gnome_wayland_session() {
  return platform::is_gnome_wayland_session(std::getenv("WAYLAND_DISPLAY"),
                                            std::getenv("XDG_SESSION_TYPE"),
                                            std::getenv("XDG_CURRENT_DESKTOP"));
}

// What the System card shows; a shell that does not answer is a failed call.
JsonResult gnome_extension_json(const Result<platform::GnomeExtensionStatus>& status) {
  if (!status) return JsonResult::fail(status.error());
  return Json{{"gnome", true},
              {"installed", status->installed},
              {"enabled", status->enabled},
              {"problem", status->problem}};
}

// Every host command: its name, who may call it and its body.
struct Command {
  std::string_view name;
  CommandAccess access;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
  // comes in through the three parameters.
  Body body;
};

const std::vector<Command>& commands() {
  // Built once, on first use, and constant from then on, so find_command can hand out pointers
  // into it that stay valid.
  static const std::vector<Command> table = {
      {"get_system_metrics", CommandAccess::AnyWindow,
       [](shell::App&, AppState& state, const CommandCall&) -> JsonResult {
         return to_json(state.metrics.sample());
       }},
      {"get_monitor_count", CommandAccess::AnyWindow,
       [](shell::App& app, AppState&, const CommandCall&) -> JsonResult {
         return to_json(get_monitor_count(app));
       }},
      {"broadcast_settings", CommandAccess::AnyWindow,
       [](shell::App& app, AppState& state, const CommandCall& call) -> JsonResult {
         // The checked copy is what gets stored and relayed, not the raw argument.
         auto payload = arg_settings_payload(call);
         if (!payload) return JsonResult::fail(payload.error());
         return as_json(broadcast_settings(app, state, *payload));
       }},
      {"set_overlay_enabled", CommandAccess::AnyWindow,
       [](shell::App& app, AppState& state, const CommandCall& call) -> JsonResult {
         // A missing or mistyped argument returns here, so the trace below appears only for calls
         // that go on to the switch.
         auto enabled = shell::arg_bool(call, "enabled");
         if (!enabled) return JsonResult::fail(enabled.error());
         trace(std::string("set_overlay_enabled: enabled=") + (*enabled ? "true" : "false"));
         return as_json(set_overlay_enabled(app, state, *enabled));
       }},
      {"get_overlay_status", CommandAccess::AnyWindow,
       [](shell::App& app, AppState& state, const CommandCall&) -> JsonResult {
         return as_json(get_overlay_status(app, state));
       }},
      {"get_overlay_snapshot", CommandAccess::AnyWindow,
       [](shell::App&, AppState& state, const CommandCall&) -> JsonResult {
         return as_json(get_overlay_snapshot(state));
       }},
      {"repair_overlay", CommandAccess::AnyWindow,
       [](shell::App& app, AppState& state, const CommandCall&) -> JsonResult {
         return as_json(repair_overlay(app, state));
       }},
      {"overlay_renderer_heartbeat", CommandAccess::AnyWindow,
       [](shell::App&, AppState& state, const CommandCall& call) -> JsonResult {
         auto label = shell::arg_string(call, "label");
         if (!label) return JsonResult::fail(label.error());
         return as_json(overlay_renderer_heartbeat(state, *label));
       }},
      // Start at login; the capability lets only the settings window call these.
      {"get_autostart", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall&) -> JsonResult { return get_autostart(); }},
      {"set_autostart", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall& call) -> JsonResult {
         auto enabled = shell::arg_bool(call, "enabled");
         if (!enabled) return JsonResult::fail(enabled.error());
         return set_autostart(*enabled);
       }},
      // The Behavior card: the applications open now to pick from, and whether
      // the key combination could be taken.
      {"list_app_classes", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall&) -> JsonResult {
         auto classes = platform::list_open_app_classes();
         if (!classes) return JsonResult::fail(classes.error());
         return Json{{"classes", *classes}};
       }},
      {"get_hotkey_status", CommandAccess::SettingsOnly,
       [](shell::App&, AppState& state, const CommandCall&) -> JsonResult {
         // The lock is held while to_json copies the hotkey status out, so the answer is one
         // consistent state.
         auto guard = state.overlay.lock();
         if (guard.poisoned()) return JsonResult::fail(kOverlayLockPoisoned);
         return to_json(guard->hotkey);
       }},
      // The System card: the GNOME extension that gives the cursor feed the
      // pointer over native Wayland windows.
      {"get_gnome_extension", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall&) -> JsonResult {
         // Outside a GNOME Wayland session the answer is this one field; installed, enabled and
         // problem are absent, so a reader has to look at gnome first.
         if (!in_gnome_wayland_session()) return Json{{"gnome", false}};
         return gnome_extension_json(platform::gnome_extension_status());
       }},
      // Whether the trail follows the pointer everywhere: it rests over native
      // Wayland windows while XWayland's pointer is all there is.
      {"get_pointer_source", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall&) -> JsonResult {
         // The source may be absent. It then compares unequal to XWayland, so the answer is an
         // empty name and restsOverNativeWindows false.
         const auto source = platform::live_cursor_source();
         return Json{{"source", source ? platform::cursor_source_name(*source) : ""},
                     {"restsOverNativeWindows", source == platform::CursorSource::XWayland}};
       }},
      // The kind of desktop session, and whether the hotkey works everywhere:
      // in a Wayland one without the desktop portal's shortcuts, taken on
      // XWayland, it reaches Velix only while an X11 window has the keyboard.
      {"get_session_kind", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall&) -> JsonResult {
         const bool wayland = platform::is_wayland_session(std::getenv("WAYLAND_DISPLAY"),
                                                           std::getenv("XDG_SESSION_TYPE"));
         // On X11 hotkeyGlobal is true without asking; hotkey_is_global is consulted only in a
         // Wayland session.
         return Json{{"kind", wayland ? "wayland" : "x11"},
                     {"hotkeyGlobal", !wayland || platform::hotkey_is_global()}};
       }},
      {"enable_gnome_extension", CommandAccess::SettingsOnly,
       [](shell::App&, AppState&, const CommandCall&) -> JsonResult {
         // Asking for the status elsewhere is a normal answer, but enabling elsewhere is an error,
         // returned before GNOME Shell is contacted.
         if (!in_gnome_wayland_session()) {
           return JsonResult::fail("not a GNOME Wayland session");
         }
         trace("enable_gnome_extension: asking GNOME Shell");
         return gnome_extension_json(platform::enable_gnome_extension());
       }},
  };
  return table;
}

// Compares names exactly, case included, and gives null for an unknown one. The pointer refers to
// the static table, so the caller does not own it.
const Command* find_command(std::string_view name) {
  const auto& table = commands();
  const auto found =
      std::find_if(table.begin(), table.end(), [name](const Command& c) { return c.name == name; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

const std::vector<std::string>& command_names() {
  // Filled once, in table order, as strings of its own; callers may keep the reference.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Command& c : commands()) out.emplace_back(c.name);
    return out;
  }();
  return names;
}

// Applies the table's access column to the label of the calling window. dispatch_command does not
// repeat this check, so it has to be asked before a call is dispatched.
bool command_allowed(std::string_view label, std::string_view command) {
  const Command* found = find_command(command);
  // An unknown name is refused as not found, by the shell.
  return found == nullptr || window_may_call(label, found->access);
}

// Checks the shape from the outside in and stops at the first problem: the argument itself, that
// it is an object, `global`, then `trails`. Only the presence of `global` is checked, so it may
// hold any value, even null; `trails` has to be an array.
Result<Json> arg_settings_payload(const CommandCall& call) {
  auto value = shell::arg_value(call, "payload");
  if (!value) return value;
  // Gives each problem the same frame, naming the command and the `payload` argument.
  auto problem = [&call](const std::string& text) {
    return JsonResult::fail(shell::argument_error(call.command, "payload", text));
  };
  if (!value->is_object()) {
    return problem("invalid type: " + shell::describe_json(*value) +
                   ", expected struct SettingsPayload");
  }
  const auto global = value->find("global");
  if (global == value->end()) return problem("missing field `global`");
  const auto trails = value->find("trails");
  if (trails == value->end()) return problem("missing field `trails`");
  if (!trails->is_array()) {
    return problem("invalid type: " + shell::describe_json(*trails) + ", expected a sequence");
  }
  // Built anew from the two known fields, so {"global":{},"trails":[],"x":1} goes on without x.
  Json payload = Json::object();
  payload["global"] = *global;
  payload["trails"] = *trails;
  return payload;
}

// Does not fail: if the shell cannot list the monitors, the list stays empty and the count is 0.
MonitorCount get_monitor_count(shell::App& app) {
  std::vector<shell::Monitor> monitors;
  if (auto listed = app.monitors()) monitors = std::move(*listed);

  MonitorCount count;
  count.count = monitors.size();
  std::optional<shell::Monitor> primary;
  if (auto found = app.primary_monitor()) primary = *found;
  // Without a reported primary monitor the first in the list stands in for it. With no monitor at
  // all, the width and height keep the defaults of MonitorCount.
  if (!primary && !monitors.empty()) primary = monitors.front();
  if (primary) {
    count.primary_width = primary->width;
    count.primary_height = primary->height;
  }
  return count;
}

// Turns every outcome into a Result, whether the name is unknown, the body reports an error or the
// body throws.
Result<Json> dispatch_command(shell::App& app, AppState& state, const CommandCall& call) {
  const Command* command = find_command(call.command);
  if (command == nullptr) return JsonResult::fail("command " + call.command + " not found");
  // An exception must not cross into the shell; the call rejects with its text.
  try {
    return command->body(app, state, call);
  } catch (const std::exception& e) {
    // Only exceptions derived from std::exception carry a text to add; anything else thrown is
    // reported by the command name alone.
    return JsonResult::fail("command " + call.command + " failed: " + e.what());
  } catch (...) {
    return JsonResult::fail("command " + call.command + " failed");
  }
}

shell::CommandHandler make_command_handler(std::shared_ptr<AppState> state) {
  // The handler shares ownership, so the state lives at least as long as the handler or any copy
  // of it. The pointer must not be null, as each call dereferences it.
  return [state = std::move(state)](shell::App& app, const CommandCall& call) {
    return dispatch_command(app, *state, call);
  };
}

}  // namespace velix
