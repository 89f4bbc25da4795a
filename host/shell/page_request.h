#pragma once

// What a page may ask of the shell: the request forms the page bridge sends,
// their type checks, and the one capability that decides which windows may send
// what. Pure logic, shared by every backend.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

// A window operation with its checked arguments. Sizes and positions are logical
// pixels, as the pages measure them.
struct WindowOpRequest {
  std::string op;
  double x = 0, y = 0;           // setPosition
  double width = 0, height = 0;  // setSize
  bool value = false;            // setAlwaysOnTop, setIgnoreCursorEvents
  std::string url;               // openUrl
};

struct PageRequest {
  enum class Kind { Invoke, Emit, Window };
  Kind kind = Kind::Invoke;
  std::string name;                   // command, event or window operation
  Json args;                          // invoke: the argument object; emit: the payload
  std::optional<std::string> target;  // emit to one window
  WindowOpRequest window;
};

// Reads one request as the page bridge sends it:
//   {kind:"invoke",cmd,args} | {kind:"emit",event,payload,target?} | {kind:"window",op,args}
// Every field is type-checked; window operation arguments too.
Result<PageRequest> parse_page_request(std::string_view json_text);

// Whether the application's capability covers a window label: "main", "overlay"
// and "overlay-*".
bool capability_covers(std::string_view label);

// Commands only the settings window "main" may call: they change the user's
// session (start at login), which an overlay page has no business doing.
bool is_settings_window_command(std::string_view command);

// Window queries and operations the capability allows.
bool is_allowed_window_op(std::string_view op);

// Checks a parsed request against the capability of the sending window. Commands
// that exist are the caller's concern (an unknown one is "not found", not refused).
Status check_capability(std::string_view label, const PageRequest& request);

// Addresses the external-link opener hands to the system: http:, https:, mailto:, tel:.
bool is_external_link(std::string_view uri);

// Event names: non-empty, letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

// The script that delivers one event to a page.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace velix::shell
