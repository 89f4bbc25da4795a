/*
 * Carries out what a page asks for and answers through the reply callback it was handed. A request
 * is parsed, checked against the capability of the sending window, and then goes one of three
 * ways: to the command runner, out as an event, or to the sender's own window. Events and window
 * operations are answered before handle returns, while a command's answer comes from the runner's
 * callback. Window operations with no portable call here go on to the backend.
 */
#include "shell/page_router.h"

#include <algorithm>
#include <utility>

namespace velix::shell {

namespace {

// Success without a value becomes JSON null, so the page still receives valid JSON.
Result<Json> done(const Status& status) {
  if (!status) return status.failure();
  return Json();
}

template <class T>
Result<Json> answer(const Result<T>& result) {
  if (!result) return result.failure();
  return Json(*result);
}

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

// No monitor is a valid answer, sent as null; a failed query is returned as an error before this
// is called.
Json monitor_or_null(const std::optional<Monitor>& monitor) {
  return monitor ? monitor_to_json(*monitor) : Json();
}

}  // namespace

// Invalid UTF-8 is replaced rather than thrown on, which the library's default would do; titles,
// monitor names and command results may hold such bytes. The indent of -1 keeps the output on one
// line.
std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json monitor_to_json(const Monitor& m) {
  return Json{{"name", m.name},   {"x", m.x},           {"y", m.y},
              {"width", m.width}, {"height", m.height}, {"scaleFactor", m.scale}};
}

// `backend` may be empty: window_op tests it before use and then reports the operation as not
// available.
PageRouter::PageRouter(App& app, const AppSetup& setup, BackendWindowOp backend)
    : app_(app),
      commands_(setup.commands),
      capability_(setup.capability),
      command_allowed_(setup.command_allowed),
      window_op_allowed_(setup.window_op_allowed),
      backend_(std::move(backend)),
      runner_(app, setup.command_handler, setup.thread_init) {}

void PageRouter::stop() { runner_.stop(); }

void PageRouter::handle(const std::string& sender, std::string_view request_text, PageReply reply) {
  // Holds `reply` by reference, so it may be used only while handle is running and must not be
  // stored or passed to the runner.
  auto reject = [&reply](std::string text) { reply(fail(std::move(text))); };
  auto request = parse_page_request(request_text);
  if (!request) return reject(request.error());
  // Without a capability function no window counts as covered, so every request is refused.
  const bool covered = capability_ && capability_(sender);
  if (Status allowed = check_capability(covered, *request); !allowed) {
    return reject(allowed.error());
  }

  switch (request->kind) {
    case PageRequest::Kind::Invoke: {
      // Permission comes before existence: a command that is both forbidden and unknown is
      // reported as not allowed. Unlike the capability, a missing function here adds no
      // restriction.
      if (command_allowed_ && !command_allowed_(sender, request->name)) {
        return reject("command " + request->name + " not allowed by the window's permissions");
      }
      if (std::find(commands_.begin(), commands_.end(), request->name) == commands_.end()) {
        return reject("command " + request->name + " not found");
      }
      // The arguments are moved out, so `request->args` must not be read after this; the name is
      // copied.
      CommandCall call{request->name, sender, std::move(request->args)};
      // Captures its own copy of `reply`, so it does not depend on this call's parameters still
      // existing when the command finishes. The original stays usable for the rejection below.
      Status started = runner_.run(std::move(call), [reply](Result<Json> result) {
        if (!result) return reply(result.failure());
        reply(dump_json(*result));
      });
      if (!started) reject(started.error());
      return;
    }
    case PageRequest::Kind::Emit: {
      const std::string payload = dump_json(request->args);
      Status sent = request->target ? app_.emit_to(*request->target, request->name, payload)
                                    : app_.emit(request->name, payload);
      if (!sent) return reject(sent.error());
      // An emit has no result, so the page gets the JSON text null as its confirmation.
      return reply(std::string("null"));
    }
    case PageRequest::Kind::Window: {
      // `request->window` can be dereferenced here and below because check_capability has already
      // refused window requests without an operation.
      if (window_op_allowed_) {
        Status allowed = window_op_allowed_(sender, window_op_name(request->window->op));
        if (!allowed) return reject(allowed.error());
      }
      auto result = window_op(sender, *request->window);
      if (!result) return reject(result.error());
      return reply(dump_json(*result));
    }
  }
}

// The window is looked up by the sender's label, so a page can act only on its own window; the
// primary monitor and the monitor list come from the app instead.
Result<Json> PageRouter::window_op(const std::string& sender, const WindowOpRequest& request) {
  // Keep this pointer for the whole function, since `w` refers to the window it holds.
  WindowPtr window = app_.window(sender);
  if (!window) return fail("no window labelled " + sender);
  Window& w = *window;
  switch (request.op) {
    case WindowOp::OuterPosition: {
      auto p = w.outer_position();
      if (!p) return p.failure();
      return position_json(*p);
    }
    case WindowOp::InnerSize: {
      auto s = w.inner_size();
      if (!s) return s.failure();
      return size_json(*s);
    }
    case WindowOp::ScaleFactor:
      return answer(w.scale_factor());
    case WindowOp::IsVisible:
      return answer(w.is_visible());
    case WindowOp::IsMinimized:
      return answer(w.is_minimized());
    case WindowOp::IsAlwaysOnTop:
      return answer(w.is_always_on_top());
    case WindowOp::CurrentMonitor: {
      // Two layers are unpacked: the outer result says whether the query worked, the inner
      // optional whether there is a monitor.
      auto m = w.current_monitor();
      if (!m) return m.failure();
      return monitor_or_null(*m);
    }
    case WindowOp::PrimaryMonitor: {
      auto m = app_.primary_monitor();
      if (!m) return m.failure();
      return monitor_or_null(*m);
    }
    case WindowOp::AvailableMonitors: {
      auto list = app_.monitors();
      if (!list) return list.failure();
      Json out = Json::array();
      for (const auto& m : *list) out.push_back(monitor_to_json(m));
      return out;
    }
    case WindowOp::Show:
      return done(w.show());
    case WindowOp::Hide:
      return done(w.hide());
    case WindowOp::Close:
      return done(w.request_close());
    case WindowOp::Destroy:
      return done(w.destroy());
    case WindowOp::Minimize:
      return done(w.minimize());
    case WindowOp::Unminimize:
      return done(w.unminimize());
    case WindowOp::SetSize:
      return done(w.set_logical_size(request.width, request.height));
    case WindowOp::SetPosition:
      return done(w.set_logical_position(request.x, request.y));
    case WindowOp::SetAlwaysOnTop:
      return done(w.set_always_on_top(request.value));
    case WindowOp::SetIgnoreCursorEvents:
      return done(w.set_ignore_cursor_events(request.value));
    case WindowOp::StartDragging:
      return done(w.start_dragging());
    // These leave the switch for the backend. Naming them instead of using a default lets
    // compilers warn when a new operation is not handled.
    case WindowOp::InnerPosition:
    case WindowOp::OuterSize:
    case WindowOp::IsMaximized:
    case WindowOp::IsFocused:
    case WindowOp::IsDecorated:
    case WindowOp::IsResizable:
    case WindowOp::Title:
    case WindowOp::CursorPosition:
    case WindowOp::ToggleMaximize:
    case WindowOp::OpenUrl:
      break;
  }
  if (!backend_) {
    return fail(std::string("window.") + window_op_name(request.op) + " is not available");
  }
  return backend_(w, request);
}

}  // namespace velix::shell
