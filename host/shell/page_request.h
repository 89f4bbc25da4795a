#pragma once

// What a page may ask of the shell: the request forms the page bridge sends,
// their type checks, and the capability check that decides which windows may
// send what. Pure logic, shared by every backend.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/shell.h"

namespace velix::shell {

// The window queries and operations a page may use, read once from the request.
enum class WindowOp {
  OuterPosition,
  InnerPosition,
  InnerSize,
  OuterSize,
  ScaleFactor,
  IsVisible,
  IsMinimized,
  IsMaximized,
  IsFocused,
  IsDecorated,
  IsResizable,
  Title,
  CurrentMonitor,
  PrimaryMonitor,
  AvailableMonitors,
  CursorPosition,
  IsAlwaysOnTop,
  Show,
  Hide,
  Close,
  Destroy,
  Minimize,
  Unminimize,
  ToggleMaximize,
  SetSize,
  SetPosition,
  SetAlwaysOnTop,
  SetIgnoreCursorEvents,
  StartDragging,
  OpenUrl,
};

// The operation named as the page names it ("outerPosition", "setSize", …);
// nothing for a name the capability does not list.
std::optional<WindowOp> window_op_named(std::string_view name);
const char* window_op_name(WindowOp op);

// A window operation with its checked arguments. Sizes and positions are logical
// pixels, as the pages measure them.
struct WindowOpRequest {
  WindowOp op = WindowOp::IsVisible;
  double x = 0, y = 0;           // SetPosition
  double width = 0, height = 0;  // SetSize
  bool value = false;            // SetAlwaysOnTop, SetIgnoreCursorEvents
  std::string url;               // OpenUrl
};

struct PageRequest {
  enum class Kind { Invoke, Emit, Window };
  Kind kind = Kind::Invoke;
  std::string name;                   // command, event or window operation
  Json args;                          // invoke: the argument object; emit: the payload
  std::optional<std::string> target;  // emit to one window
  // Window requests: the operation, unless the name is not one the capability lists.
  std::optional<WindowOpRequest> window;
};

// Reads one request as the page bridge sends it:
//   {kind:"invoke",cmd,args} | {kind:"emit",event,payload,target?} | {kind:"window",op,args}
// Every field is type-checked; window operation arguments too.
Result<PageRequest> parse_page_request(std::string_view json_text);

// Checks a parsed request against the capability: `covered` says whether it
// covers the sending window. Commands that exist are the caller's concern (an
// unknown one is "not found", not refused).
Status check_capability(bool covered, const PageRequest& request);

// Addresses the external-link opener hands to the system: http:, https:, mailto:, tel:.
bool is_external_link(std::string_view uri);

// Event names: non-empty, letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

// The check every shell's emit makes before an event goes anywhere: fails with
// "invalid event name {name as JSON}".
Status check_event_name(std::string_view name);

// The script that delivers one event to a page.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace velix::shell
