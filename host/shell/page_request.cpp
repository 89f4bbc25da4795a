#include "shell/page_request.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "shell/args.h"

namespace velix::shell {

namespace {

constexpr std::array<std::string_view, 17> kWindowQueries = {
    "outerPosition",  "innerPosition", "innerSize",      "outerSize",      "scaleFactor",
    "isVisible",      "isMinimized",   "isMaximized",    "isFocused",      "isDecorated",
    "isResizable",    "title",         "currentMonitor", "primaryMonitor", "availableMonitors",
    "cursorPosition", "isAlwaysOnTop"};

constexpr std::array<std::string_view, 13> kWindowOperations = {"show",
                                                                "hide",
                                                                "close",
                                                                "destroy",
                                                                "minimize",
                                                                "unminimize",
                                                                "toggleMaximize",
                                                                "setSize",
                                                                "setPosition",
                                                                "setAlwaysOnTop",
                                                                "setIgnoreCursorEvents",
                                                                "startDragging",
                                                                "openUrl"};

template <class T>
Result<T> fail(std::string text) {
  return Result<T>::fail(std::move(text));
}

Result<const Json*> field(const Json& object, const std::string& key, const std::string& what) {
  if (!object.contains(key)) return fail<const Json*>(what + " is missing `" + key + "`");
  return &object.at(key);
}

Result<std::string> string_field(const Json& object, const std::string& key,
                                 const std::string& what) {
  auto v = field(object, key, what);
  if (!v) return fail<std::string>(v.error());
  if (!(*v)->is_string()) {
    return fail<std::string>(what + " `" + key + "` must be a string, not " + describe_json(**v));
  }
  return (*v)->get<std::string>();
}

Result<double> number_arg(const std::string& command, const Json& args, const std::string& key) {
  if (!args.contains(key)) {
    return fail<double>(
        argument_error(command, key, "command " + command + " missing required key " + key));
  }
  const Json& v = args.at(key);
  if (!v.is_number() || !std::isfinite(v.get<double>())) {
    return fail<double>(argument_error(
        command, key, "invalid type: " + describe_json(v) + ", expected a finite number"));
  }
  return v.get<double>();
}

Result<WindowOpRequest> parse_window_op(const std::string& op, const Json& args) {
  WindowOpRequest r;
  r.op = op;
  const std::string command = "window." + op;
  const CommandCall call{command, "", args};
  if (op == "setSize") {
    auto w = number_arg(command, args, "width");
    if (!w) return fail<WindowOpRequest>(w.error());
    auto h = number_arg(command, args, "height");
    if (!h) return fail<WindowOpRequest>(h.error());
    if (*w < 1 || *h < 1 || *w > 100000 || *h > 100000) {
      return fail<WindowOpRequest>(argument_error(
          command, *w < 1 || *w > 100000 ? "width" : "height", "size out of range 1 to 100000"));
    }
    r.width = *w;
    r.height = *h;
  } else if (op == "setPosition") {
    auto x = number_arg(command, args, "x");
    if (!x) return fail<WindowOpRequest>(x.error());
    auto y = number_arg(command, args, "y");
    if (!y) return fail<WindowOpRequest>(y.error());
    if (std::abs(*x) > 1e6 || std::abs(*y) > 1e6) {
      return fail<WindowOpRequest>(
          argument_error(command, std::abs(*x) > 1e6 ? "x" : "y", "position out of range"));
    }
    r.x = *x;
    r.y = *y;
  } else if (op == "setAlwaysOnTop" || op == "setIgnoreCursorEvents") {
    auto v = arg_bool(call, "value");
    if (!v) return fail<WindowOpRequest>(v.error());
    r.value = *v;
  } else if (op == "openUrl") {
    auto u = arg_string(call, "url");
    if (!u) return fail<WindowOpRequest>(u.error());
    if (!is_external_link(*u)) {
      return fail<WindowOpRequest>(argument_error(
          command, "url", "only http:, https:, mailto: and tel: addresses can be opened"));
    }
    r.url = *u;
  }
  return r;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

Result<PageRequest> parse_page_request(std::string_view json_text) {
  Json message = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return fail<PageRequest>("request is not valid JSON");
  if (!message.is_object()) return fail<PageRequest>("request must be an object");

  auto kind = string_field(message, "kind", "request");
  if (!kind) return fail<PageRequest>(kind.error());

  PageRequest r;
  if (*kind == "invoke") {
    r.kind = PageRequest::Kind::Invoke;
    auto cmd = string_field(message, "cmd", "invoke request");
    if (!cmd) return fail<PageRequest>(cmd.error());
    r.name = *cmd;
    r.args = message.contains("args") ? message.at("args") : Json::object();
    if (!r.args.is_object()) {
      return fail<PageRequest>("invalid args for command `" + r.name + "`: expected a map, got " +
                               describe_json(r.args));
    }
  } else if (*kind == "emit") {
    r.kind = PageRequest::Kind::Emit;
    auto event = string_field(message, "event", "emit request");
    if (!event) return fail<PageRequest>(event.error());
    if (!is_valid_event_name(*event)) {
      return fail<PageRequest>("invalid event name " + Json(*event).dump() +
                               ": use letters, digits, '-', '/', ':' and '_'");
    }
    r.name = *event;
    r.args = message.contains("payload") ? message.at("payload") : Json();
    if (message.contains("target") && !message.at("target").is_null()) {
      auto target = string_field(message, "target", "emit request");
      if (!target) return fail<PageRequest>(target.error());
      r.target = *target;
    }
  } else if (*kind == "window") {
    r.kind = PageRequest::Kind::Window;
    auto op = string_field(message, "op", "window request");
    if (!op) return fail<PageRequest>(op.error());
    r.name = *op;
    r.args = message.contains("args") ? message.at("args") : Json::object();
    if (!r.args.is_object()) {
      return fail<PageRequest>("invalid args for command `window." + r.name +
                               "`: expected a map, got " + describe_json(r.args));
    }
    // Arguments of operations the window may not use are never looked at.
    if (is_allowed_window_op(r.name)) {
      auto op_request = parse_window_op(r.name, r.args);
      if (!op_request) return fail<PageRequest>(op_request.error());
      r.window = std::move(*op_request);
    } else {
      r.window.op = r.name;
    }
  } else {
    return fail<PageRequest>("unknown request kind " + Json(*kind).dump());
  }
  return r;
}

bool capability_covers(std::string_view label) {
  return label == "main" || label == "overlay" ||
         (label.size() > 8 && label.substr(0, 8) == "overlay-");
}

bool is_settings_window_command(std::string_view command) {
  return command == "get_autostart" || command == "set_autostart";
}

bool is_allowed_window_op(std::string_view op) {
  return std::find(kWindowQueries.begin(), kWindowQueries.end(), op) != kWindowQueries.end() ||
         std::find(kWindowOperations.begin(), kWindowOperations.end(), op) !=
             kWindowOperations.end();
}

Status check_capability(std::string_view label, const PageRequest& request) {
  const bool covered = capability_covers(label);
  switch (request.kind) {
    case PageRequest::Kind::Invoke:
      if (covered && (label == "main" || !is_settings_window_command(request.name))) return {};
      return Status::fail("command " + request.name + " not allowed by the window's permissions");
    case PageRequest::Kind::Emit:
      if (covered) return {};
      return Status::fail(std::string(request.target ? "event.emit_to" : "event.emit") +
                          " not allowed by the window's permissions");
    case PageRequest::Kind::Window:
      if (covered && is_allowed_window_op(request.name)) return {};
      return Status::fail("window." + request.name + " not allowed by the window's permissions");
  }
  return Status::fail("request not allowed by the window's permissions");
}

bool is_external_link(std::string_view uri) {
  return starts_with_ci(uri, "http://") || starts_with_ci(uri, "https://") ||
         starts_with_ci(uri, "mailto:") || starts_with_ci(uri, "tel:");
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

std::string dispatch_script(std::string_view event, std::string_view payload_json) {
  // Event names are checked to hold no quote or backslash, so they need no escaping.
  std::string script;
  script.reserve(32 + event.size() + payload_json.size());
  script.append("globalThis.__velixDispatch?.(\"");
  script.append(event);
  script.append("\",");
  script.append(payload_json);
  script.append(")");
  return script;
}

}  // namespace velix::shell
