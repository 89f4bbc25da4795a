/*
 * Turns the JSON text a page sends into a typed PageRequest and decides whether the sending window
 * may have it carried out. Parsing bounds the text's size and nesting first, then checks the
 * fields for the request's kind; failures come back as a Result with the text for the page. An
 * unlisted window operation still parses, but with no operation set, and check_capability is what
 * refuses it, so callers run that check before they read the operation. The event name check also
 * serves dispatch_script, which pastes names into a script unescaped.
 */
#include "shell/page_request.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "shell/args.h"

namespace velix::shell {

namespace {

// Serves both directions, name to operation and back. The count is part of the type: one entry too
// many does not compile, while one too few leaves a zeroed entry that would match the empty name
// as OuterPosition. The views must come from string literals, because window_op_name returns their
// data as a C string.
constexpr std::array<std::pair<WindowOp, std::string_view>, 30> kWindowOps = {{
    {WindowOp::OuterPosition, "outerPosition"},
    {WindowOp::InnerPosition, "innerPosition"},
    {WindowOp::InnerSize, "innerSize"},
    {WindowOp::OuterSize, "outerSize"},
    {WindowOp::ScaleFactor, "scaleFactor"},
    {WindowOp::IsVisible, "isVisible"},
    {WindowOp::IsMinimized, "isMinimized"},
    {WindowOp::IsMaximized, "isMaximized"},
    {WindowOp::IsFocused, "isFocused"},
    {WindowOp::IsDecorated, "isDecorated"},
    {WindowOp::IsResizable, "isResizable"},
    {WindowOp::Title, "title"},
    {WindowOp::CurrentMonitor, "currentMonitor"},
    {WindowOp::PrimaryMonitor, "primaryMonitor"},
    {WindowOp::AvailableMonitors, "availableMonitors"},
    {WindowOp::CursorPosition, "cursorPosition"},
    {WindowOp::IsAlwaysOnTop, "isAlwaysOnTop"},
    {WindowOp::Show, "show"},
    {WindowOp::Hide, "hide"},
    {WindowOp::Close, "close"},
    {WindowOp::Destroy, "destroy"},
    {WindowOp::Minimize, "minimize"},
    {WindowOp::Unminimize, "unminimize"},
    {WindowOp::ToggleMaximize, "toggleMaximize"},
    {WindowOp::SetSize, "setSize"},
    {WindowOp::SetPosition, "setPosition"},
    {WindowOp::SetAlwaysOnTop, "setAlwaysOnTop"},
    {WindowOp::SetIgnoreCursorEvents, "setIgnoreCursorEvents"},
    {WindowOp::StartDragging, "startDragging"},
    {WindowOp::OpenUrl, "openUrl"},
}};

// The pointer leads into `object`, so it must not outlive it. A key that is present with the value
// null counts as found; the callers judge the type.
Result<const Json*> field(const Json& object, const std::string& key, const std::string& what) {
  if (!object.contains(key)) return fail(what + " is missing `" + key + "`");
  return &object.at(key);
}

// `what` names the enclosing thing in the error, as in "emit request `event` must be a string, not
// integer `7`".
Result<std::string> string_field(const Json& object, const std::string& key,
                                 const std::string& what) {
  auto v = field(object, key, what);
  if (!v) return fail(v.error());
  if (!(*v)->is_string()) {
    return fail(what + " `" + key + "` must be a string, not " + describe_json(**v));
  }
  return (*v)->get<std::string>();
}

// Integers and fractions both pass and come back as double; the string "10" does not, since
// nothing is converted from text.
Result<double> number_arg(const std::string& command, const Json& args, const std::string& key) {
  if (!args.contains(key)) {
    return fail(
        argument_error(command, key, "command " + command + " missing required key " + key));
  }
  const Json& v = args.at(key);
  if (!v.is_number() || !std::isfinite(v.get<double>())) {
    return fail(argument_error(command, key,
                               "invalid type: " + describe_json(v) + ", expected a finite number"));
  }
  return v.get<double>();
}

// Operations that take no arguments fall to the default case, and whatever arguments came with
// them are ignored. The fields of the others are set only after every check on them has passed.
Result<WindowOpRequest> parse_window_op(WindowOp op, const Json& args) {
  WindowOpRequest r;
  r.op = op;
  const std::string command = std::string("window.") + window_op_name(op);
  const CommandCall call{command, "", args};
  switch (op) {
    case WindowOp::SetSize: {
      auto w = number_arg(command, args, "width");
      if (!w) return w.failure();
      auto h = number_arg(command, args, "height");
      if (!h) return h.failure();
      // The error names one argument, width first: 0 by 0 blames width, 800 by 0 blames height
      // because 800 is in range.
      if (*w < 1 || *h < 1 || *w > 100000 || *h > 100000) {
        return fail(argument_error(command, *w < 1 || *w > 100000 ? "width" : "height",
                                   "size out of range 1 to 100000"));
      }
      r.width = *w;
      r.height = *h;
      break;
    }
    case WindowOp::SetPosition: {
      auto x = number_arg(command, args, "x");
      if (!x) return x.failure();
      auto y = number_arg(command, args, "y");
      if (!y) return y.failure();
      // The bounds are inclusive and apply on both sides of zero, so -1000000 passes and 1000000.5
      // does not.
      if (std::abs(*x) > 1e6 || std::abs(*y) > 1e6) {
        return fail(
            argument_error(command, std::abs(*x) > 1e6 ? "x" : "y", "position out of range"));
      }
      r.x = *x;
      r.y = *y;
      break;
    }
    case WindowOp::SetAlwaysOnTop:
    case WindowOp::SetIgnoreCursorEvents: {
      auto v = arg_bool(call, "value");
      if (!v) return v.failure();
      r.value = *v;
      break;
    }
    case WindowOp::OpenUrl: {
      auto u = arg_string(call, "url");
      if (!u) return u.failure();
      // The scheme is checked while parsing, so a request that carries any other address never
      // reaches the code that opens it.
      if (!is_external_link(*u)) {
        return fail(argument_error(command, "url",
                                   "only http:, https:, mailto: and tel: addresses can be opened"));
      }
      r.url = *u;
      break;
    }
    default:
      break;
  }
  return r;
}

// The largest request a page may send, and the deepest nesting of arrays and
// objects in it. Settings, the largest thing a page sends, are a few kilobytes
// and a handful of levels deep; the host's JSON writers recurse, so depth is
// bounded before anything is parsed.
constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;
// The request's own object is the first level, which leaves 31 for what is inside it.
constexpr int kMaxRequestDepth = 32;

// Whether arrays and objects nest deeper than `limit` anywhere in the text,
// found without parsing it (brackets inside strings do not count).
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped whatever it is: \" keeps the string open, while
      // in \\" the second backslash is the skipped one and the quote closes the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Arrays and objects share one count, and mismatched pairs are not noticed here; the parser
      // rejects those afterwards.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// `prefix` must be given in lower case, as only the characters of `text` are folded.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// The size and depth checks have to stay ahead of the parse: they work on the raw text and keep
// the recursive JSON code from ever seeing deep input. A text of exactly 1048576 bytes is still
// accepted.
Result<PageRequest> parse_page_request(std::string_view json_text) {
  if (json_text.size() > kMaxRequestBytes) {
    return fail("request is larger than " + std::to_string(kMaxRequestBytes) + " bytes");
  }
  if (nests_deeper_than(json_text, kMaxRequestDepth)) {
    return fail("request is nested deeper than " + std::to_string(kMaxRequestDepth) + " levels");
  }
  // With exceptions off, bad JSON yields a discarded value, which must be tested for before
  // anything else is asked of the message.
  Json message = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return fail("request is not valid JSON");
  if (!message.is_object()) return fail("request must be an object");

  auto kind = string_field(message, "kind", "request");
  if (!kind) return fail(kind.error());

  PageRequest r;
  if (*kind == "invoke") {
    r.kind = PageRequest::Kind::Invoke;
    auto cmd = string_field(message, "cmd", "invoke request");
    if (!cmd) return fail(cmd.error());
    r.name = *cmd;
    // Left out, `args` means an empty object; an explicit null is not an object and is refused
    // below.
    r.args = message.contains("args") ? message.at("args") : Json::object();
    if (!r.args.is_object()) {
      return fail("invalid args for command `" + r.name + "`: expected a map, got " +
                  describe_json(r.args));
    }
  } else if (*kind == "emit") {
    r.kind = PageRequest::Kind::Emit;
    auto event = string_field(message, "event", "emit request");
    if (!event) return fail(event.error());
    if (!is_valid_event_name(*event)) {
      return fail("invalid event name " + Json(*event).dump() +
                  ": use letters, digits, '-', '/', ':' and '_'");
    }
    r.name = *event;
    // A missing payload and a null one both become JSON null.
    r.args = message.contains("payload") ? message.at("payload") : Json();
    // A null target counts as none, so the event goes out as a plain emit.
    if (message.contains("target") && !message.at("target").is_null()) {
      auto target = string_field(message, "target", "emit request");
      if (!target) return fail(target.error());
      r.target = *target;
    }
  } else if (*kind == "window") {
    r.kind = PageRequest::Kind::Window;
    auto op = string_field(message, "op", "window request");
    if (!op) return fail(op.error());
    r.name = *op;
    r.args = message.contains("args") ? message.at("args") : Json::object();
    if (!r.args.is_object()) {
      return fail("invalid args for command `window." + r.name + "`: expected a map, got " +
                  describe_json(r.args));
    }
    // Arguments of operations the window may not use are never looked at.
    if (auto named = window_op_named(r.name)) {
      // A bad argument fails the whole request, so `window` is set only when the operation is
      // known and its arguments are valid.
      auto op_request = parse_window_op(*named, r.args);
      if (!op_request) return op_request.failure();
      r.window = std::move(*op_request);
    }
  } else {
    return fail("unknown request kind " + Json(*kind).dump());
  }
  return r;
}

// The match is exact and case-sensitive: "show" is found, "Show" is not.
std::optional<WindowOp> window_op_named(std::string_view name) {
  for (const auto& [op, op_name] : kWindowOps) {
    if (op_name == name) return op;
  }
  return std::nullopt;
}

const char* window_op_name(WindowOp op) {
  for (const auto& [known, name] : kWindowOps) {
    if (known == op) return name.data();
  }
  return "?";
}

// Success for a window request also guarantees that `request.window` holds a value, which the
// router relies on when it dereferences it.
Status check_capability(bool covered, const PageRequest& request) {
  switch (request.kind) {
    case PageRequest::Kind::Invoke:
      if (covered) return {};
      return fail("command " + request.name + " not allowed by the window's permissions");
    case PageRequest::Kind::Emit:
      if (covered) return {};
      // The text tells the two forms of emit apart by whether a target was given.
      return fail(std::string(request.target ? "event.emit_to" : "event.emit") +
                  " not allowed by the window's permissions");
    case PageRequest::Kind::Window:
      if (covered && request.window) return {};
      return fail("window." + request.name + " not allowed by the window's permissions");
  }
  // Reached only if `kind` holds a value outside its enumerators; that is refused as well.
  return fail("request not allowed by the window's permissions");
}

// The web schemes need their two slashes, so "http:" alone fails, while mailto: and tel: are
// matched up to the colon.
bool is_external_link(std::string_view uri) {
  return starts_with_ci(uri, "http://") || starts_with_ci(uri, "https://") ||
         starts_with_ci(uri, "mailto:") || starts_with_ci(uri, "tel:");
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // The cast matters: std::isalnum is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

Status check_event_name(std::string_view name) {
  if (is_valid_event_name(name)) return {};
  return fail("invalid event name " + Json(std::string(name)).dump());
}

// `payload_json` goes in verbatim as the second argument, so it must already be serialized JSON,
// not plain text.
std::string dispatch_script(std::string_view event, std::string_view payload_json) {
  // Event names are checked to hold no quote or backslash, so they need no escaping.
  std::string script;
  script.reserve(32 + event.size() + payload_json.size());
  // The optional call makes the script do nothing in a page that has not defined the dispatcher.
  script.append("globalThis.__velixDispatch?.(\"");
  script.append(event);
  script.append("\",");
  script.append(payload_json);
  script.append(")");
  return script;
}

}  // namespace velix::shell
