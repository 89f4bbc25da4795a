/*
 * Simulates windows, monitors, events and the main thread in memory, so that application code can
 * run without a desktop. A `FakeWindow` method records its call, applies any planned failure and
 * then changes a plain state struct. `FakeApp` owns the windows, collects emitted events and
 * passes window events to the handler given to `start()`. Work for the main thread waits in
 * `main_queue_` until a test pumps it, and page requests go through a `PageRouter` as messages.
 * App and windows have separate locks, which are released before the shown listener or the event
 * handler is called.
 */
#include "shell/fake/fake_shell.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "shell/page_request.h"

namespace velix::shell::fake {

// There is no default case, so a compiler can warn about an enumerator without a name. The "?"
// covers values outside the enumeration.
const char* op_name(Op op) {
  switch (op) {
    case Op::Show:
      return "show";
    case Op::Hide:
      return "hide";
    case Op::Minimize:
      return "minimize";
    case Op::Unminimize:
      return "unminimize";
    case Op::SetFocus:
      return "set_focus";
    case Op::RequestClose:
      return "request_close";
    case Op::Destroy:
      return "destroy";
    case Op::SetPosition:
      return "set_position";
    case Op::SetSize:
      return "set_size";
    case Op::SetLogicalPosition:
      return "set_logical_position";
    case Op::SetLogicalSize:
      return "set_logical_size";
    case Op::OuterPosition:
      return "outer_position";
    case Op::InnerSize:
      return "inner_size";
    case Op::ScaleFactor:
      return "scale_factor";
    case Op::CurrentMonitor:
      return "current_monitor";
    case Op::IsVisible:
      return "is_visible";
    case Op::IsMinimized:
      return "is_minimized";
    case Op::IsAlwaysOnTop:
      return "is_always_on_top";
    case Op::SetAlwaysOnTop:
      return "set_always_on_top";
    case Op::SetIgnoreCursorEvents:
      return "set_ignore_cursor_events";
    case Op::SetFocusable:
      return "set_focusable";
    case Op::StartDragging:
      return "start_dragging";
    case Op::NativeHandle:
      return "native_handle";
  }
  return "?";
}

// ---------------------------------------------------------------- FakeWindow

FakeWindow::FakeWindow(FakeApp& app, WindowConfig config, uint64_t xid)
    : app_(app), config_(std::move(config)), xid_(xid) {
  state_.visible = config_.visible;
  // A window created hidden does not start focused, even when its configuration asks for focus.
  state_.focused = config_.visible && config_.focus;
  state_.always_on_top = config_.always_on_top;
  // A missing coordinate counts as 0. The configured numbers are only rounded here, not multiplied
  // by the scale.
  state_.position = {static_cast<int32_t>(std::lround(config_.x.value_or(0))),
                     static_cast<int32_t>(std::lround(config_.y.value_or(0)))};
  // Clamped before the cast because a negative number has no meaning as an unsigned size: a width
  // of -5 becomes 0.
  state_.size = {static_cast<uint32_t>(std::lround(std::max(0.0, config_.width))),
                 static_cast<uint32_t>(std::lround(std::max(0.0, config_.height)))};
}

// Every operation starts here and is recorded even when it then fails, so `calls()` lists
// attempts, not successes. A destroyed window is reported before planned failures are looked at
// and does not use one up.
std::optional<std::string> FakeWindow::enter(Op op) {
  std::lock_guard lock(mutex_);
  calls_.push_back(op);
  if (state_.destroyed) return "window `" + config_.label + "` has been destroyed";
  auto it = failures_.find(op);
  if (it == failures_.end()) return std::nullopt;
  // Copied out first, because the erase below destroys the entry that holds the text.
  std::string error = it->second.error;
  // With a count of 2 the operation fails twice and the entry goes away at the second failure. A
  // negative count is not decremented and lasts until it is cleared.
  if (it->second.remaining > 0 && --it->second.remaining == 0) failures_.erase(it);
  return error;
}

// The lock taken in `enter` is released by the time this returns, so callers lock again to change
// the state.
Status FakeWindow::guard(Op op) {
  if (auto error = enter(op)) return Status::fail(*error);
  return {};
}

Status FakeWindow::show() {
  if (auto s = guard(Op::Show); !s) return s;
  {
    std::lock_guard lock(mutex_);
    state_.visible = true;
  }
  app_.shown_changed();
  return {};
}

Status FakeWindow::hide() {
  if (auto s = guard(Op::Hide); !s) return s;
  {
    std::lock_guard lock(mutex_);
    state_.visible = false;
    state_.focused = false;
  }
  app_.shown_changed();
  return {};
}

Status FakeWindow::minimize() {
  if (auto s = guard(Op::Minimize); !s) return s;
  std::lock_guard lock(mutex_);
  state_.minimized = true;
  state_.focused = false;
  return {};
}

// Focus lost by minimizing does not come back here.
Status FakeWindow::unminimize() {
  if (auto s = guard(Op::Unminimize); !s) return s;
  std::lock_guard lock(mutex_);
  state_.minimized = false;
  return {};
}

Status FakeWindow::set_focus() {
  if (auto s = guard(Op::SetFocus); !s) return s;
  std::lock_guard lock(mutex_);
  // On a window that cannot take focus the call still succeeds, but the window ends up unfocused.
  state_.focused = state_.focusable;
  return {};
}

// Success means only that the request was delivered. The event handler may have kept the window
// open.
Status FakeWindow::request_close() {
  if (auto s = guard(Op::RequestClose); !s) return s;
  app_.raise_window_event(WindowEvent::Kind::CloseRequested, config_.label);
  return {};
}

// The window is marked and taken off the list before the event goes out, so a handler looking up
// the label no longer finds it and can create a new window under that name. The caller must hold
// its own pointer to the window: `unregister` drops the app's, and `config_` is read afterwards.
Status FakeWindow::destroy() {
  if (auto s = guard(Op::Destroy); !s) return s;
  mark_destroyed();
  app_.unregister(config_.label);
  app_.shown_changed();
  WindowEvent event{WindowEvent::Kind::Destroyed, config_.label};
  app_.dispatch_window_event(event);
  return {};
}

void FakeWindow::mark_destroyed() {
  std::lock_guard lock(mutex_);
  state_.destroyed = true;
  state_.visible = false;
  state_.focused = false;
}

Status FakeWindow::set_position(PhysicalPosition position) {
  if (auto s = guard(Op::SetPosition); !s) return s;
  std::lock_guard lock(mutex_);
  state_.position = position;
  return {};
}

Status FakeWindow::set_size(PhysicalSize size) {
  if (auto s = guard(Op::SetSize); !s) return s;
  std::lock_guard lock(mutex_);
  state_.size = size;
  return {};
}

Status FakeWindow::set_logical_position(double x, double y) {
  if (auto s = guard(Op::SetLogicalPosition); !s) return s;
  std::lock_guard lock(mutex_);
  // Stored in physical pixels: x 100.5 at scale 2 becomes 201. A later `set_scale` does not
  // convert it again.
  state_.position = {static_cast<int32_t>(std::lround(x * state_.scale)),
                     static_cast<int32_t>(std::lround(y * state_.scale))};
  return {};
}

Status FakeWindow::set_logical_size(double width, double height) {
  if (auto s = guard(Op::SetLogicalSize); !s) return s;
  std::lock_guard lock(mutex_);
  state_.size = {static_cast<uint32_t>(std::lround(std::max(0.0, width * state_.scale))),
                 static_cast<uint32_t>(std::lround(std::max(0.0, height * state_.scale)))};
  return {};
}

Result<PhysicalPosition> FakeWindow::outer_position() {
  if (auto error = enter(Op::OuterPosition)) return Result<PhysicalPosition>::fail(*error);
  return state().position;
}

Result<PhysicalSize> FakeWindow::inner_size() {
  if (auto error = enter(Op::InnerSize)) return Result<PhysicalSize>::fail(*error);
  return state().size;
}

Result<double> FakeWindow::scale_factor() {
  if (auto error = enter(Op::ScaleFactor)) return Result<double>::fail(*error);
  return state().scale;
}

Result<std::optional<Monitor>> FakeWindow::current_monitor() {
  using R = Result<std::optional<Monitor>>;
  if (auto error = enter(Op::CurrentMonitor)) return R::fail(*error);
  State s = state();
  // The window's centre decides. At x -1920 with width 1920 the point tested is x -960. The sums
  // are 64-bit so that a position near the 32-bit limit does not overflow, and a centre outside
  // the monitors gives an empty result.
  return R(app_.monitor_at(int64_t{s.position.x} + s.size.width / 2,
                           int64_t{s.position.y} + s.size.height / 2));
}

Result<bool> FakeWindow::is_visible() {
  if (auto error = enter(Op::IsVisible)) return Result<bool>::fail(*error);
  return state().visible;
}

Result<bool> FakeWindow::is_minimized() {
  if (auto error = enter(Op::IsMinimized)) return Result<bool>::fail(*error);
  return state().minimized;
}

Result<bool> FakeWindow::is_always_on_top() {
  if (auto error = enter(Op::IsAlwaysOnTop)) return Result<bool>::fail(*error);
  return state().always_on_top;
}

Status FakeWindow::set_always_on_top(bool on) {
  if (auto s = guard(Op::SetAlwaysOnTop); !s) return s;
  std::lock_guard lock(mutex_);
  state_.always_on_top = on;
  return {};
}

Status FakeWindow::set_ignore_cursor_events(bool ignore) {
  if (auto s = guard(Op::SetIgnoreCursorEvents); !s) return s;
  std::lock_guard lock(mutex_);
  state_.ignore_cursor_events = ignore;
  return {};
}

Status FakeWindow::set_focusable(bool focusable) {
  if (auto s = guard(Op::SetFocusable); !s) return s;
  std::lock_guard lock(mutex_);
  state_.focusable = focusable;
  // Focus is dropped at once, but making the window focusable again does not restore it.
  if (!focusable) state_.focused = false;
  return {};
}

// Only records the call or returns a planned failure; the position stays as it was.
Status FakeWindow::start_dragging() { return guard(Op::StartDragging); }

Result<NativeHandle> FakeWindow::native_handle() {
  if (auto error = enter(Op::NativeHandle)) return Result<NativeHandle>::fail(*error);
  return NativeHandle{NativeHandle::Kind::X11, xid_};
}

// Plans failures for one operation, replacing an earlier plan for it. A positive `times` is the
// number of calls that fail, a negative one lasts until cleared, and 0 removes the plan.
void FakeWindow::fail(Op op, std::string error, int times) {
  std::lock_guard lock(mutex_);
  if (times == 0) {
    failures_.erase(op);
    return;
  }
  failures_[op] = Failure{std::move(error), times};
}

void FakeWindow::clear_failure(Op op) {
  std::lock_guard lock(mutex_);
  failures_.erase(op);
}

void FakeWindow::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

FakeWindow::State FakeWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Replaces the whole state without recording a call. The listener is told even when visibility is
// unchanged.
void FakeWindow::set_state(const State& state) {
  {
    std::lock_guard lock(mutex_);
    state_ = state;
  }
  app_.shown_changed();
}

void FakeWindow::set_scale(double scale) {
  std::lock_guard lock(mutex_);
  state_.scale = scale;
}

std::vector<Op> FakeWindow::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeWindow::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// ------------------------------------------------------------------- FakeApp

FakeApp::FakeApp() : main_thread_(std::this_thread::get_id()) {}

FakeApp::~FakeApp() {
  // Tasks may hold references into the test; drop them before anything else.
  drop_pending();
  if (router_) {
    // Commands still waiting for the main thread are released by the shutdown.
    shutdown("the application has ended");
    router_->stop();
  }
}

// Returns a copy holding its own pointers, so the caller can go through it while windows are being
// created or destroyed.
std::vector<WindowPtr> FakeApp::windows() {
  std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

WindowPtr FakeApp::window(const std::string& label) { return fake_window(label); }

std::shared_ptr<FakeWindow> FakeApp::fake_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  for (auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

// Requests are recorded before anything can fail, so `create_requests()` includes refused ones.
// Planned failures are tried in the order they were added and come before the check for a
// duplicate label.
Result<WindowPtr> FakeApp::create_window(const WindowConfig& config) {
  std::shared_ptr<FakeWindow> created;
  {
    std::lock_guard lock(mutex_);
    create_requests_.push_back(config);
    for (auto it = create_failures_.begin(); it != create_failures_.end(); ++it) {
      // A failure without a label applies to whichever window is created next.
      if (it->label && *it->label != config.label) continue;
      // A copy, because the erase on the next line invalidates the iterator while the error text
      // is still needed.
      CreateFailure failure = *it;
      if (it->remaining > 0 && --it->remaining == 0) create_failures_.erase(it);
      if (failure.raise) throw std::runtime_error(failure.error);
      return Result<WindowPtr>::fail(failure.error);
    }
    for (auto& w : windows_) {
      if (w->label() == config.label) {
        return Result<WindowPtr>::fail("a window with label `" + config.label + "` already exists");
      }
    }
    created = std::make_shared<FakeWindow>(*this, config, next_xid_++);
    windows_.push_back(created);
  }
  // Outside the lock, since a listener may call `any_window_shown()`, which takes `mutex_`.
  if (config.visible) shown_changed();
  return WindowPtr(created);
}

Result<std::vector<Monitor>> FakeApp::monitors() {
  std::lock_guard lock(mutex_);
  if (monitors_error_) return Result<std::vector<Monitor>>::fail(*monitors_error_);
  return monitors_;
}

Result<std::optional<Monitor>> FakeApp::primary_monitor() {
  using R = Result<std::optional<Monitor>>;
  std::lock_guard lock(mutex_);
  if (primary_error_) return R::fail(*primary_error_);
  if (!primary_explicit_) {
    // As on a real desktop: the monitor at the origin, else the first one.
    for (const auto& m : monitors_) {
      if (m.x == 0 && m.y == 0) return R(std::optional<Monitor>(m));
    }
    if (monitors_.empty()) return R(std::optional<Monitor>());
    return R(std::optional<Monitor>(monitors_.front()));
  }
  // After `set_primary` the choice goes by name alone. An empty name, or one that matches no
  // monitor, means there is no primary monitor.
  for (const auto& m : monitors_) {
    if (primary_ && m.name == *primary_) return R(std::optional<Monitor>(m));
  }
  return R(std::optional<Monitor>());
}

Status FakeApp::run_on_main_thread(Task task) {
  return main_queue_.run(std::move(task), is_main_thread());
}

bool FakeApp::is_main_thread() const {
  std::lock_guard lock(mutex_);
  auto self = std::this_thread::get_id();
  // The thread inside `pump()` counts as the main thread too, so tests may pump from a thread
  // other than the one that created the app.
  return self == main_thread_ || self == pumping_thread_;
}

Status FakeApp::emit(const std::string& event, const std::string& payload_json) {
  return queue_event(event, payload_json, false);
}

Status FakeApp::emit_to_shown(const std::string& event, const std::string& payload_json) {
  return queue_event(event, payload_json, true);
}

// The name is checked first, then a planned error is returned without queueing anything. The lock
// ends before the queue is used because `is_main_thread()` and `record()` both take `mutex_`.
Status FakeApp::queue_event(const std::string& event, const std::string& payload_json,
                            bool shown_only) {
  if (Status named = check_event_name(event); !named) return named;
  {
    std::lock_guard lock(mutex_);
    if (emit_error_) return Status::fail(*emit_error_);
  }
  return main_queue_.emit(event, payload_json, shown_only, is_main_thread(),
                          [this](const PageEvent& e) { record(e); });
}

void FakeApp::record(const PageEvent& event, std::optional<std::string> target) {
  // Parsed without exceptions and with comments allowed. Text that does not parse is recorded with
  // a null payload, while the raw text is kept beside it for the test to inspect.
  EmittedEvent sent{event.name, Json::parse(event.payload_json, nullptr, false, true),
                    event.payload_json, std::move(target), event.shown_only};
  if (sent.payload.is_discarded()) sent.payload = nullptr;
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(sent));
}

// The list is copied so that the app's lock is not held while the windows' own locks are taken. A
// minimized window still counts as shown if it is visible.
bool FakeApp::any_window_shown() const {
  std::vector<std::shared_ptr<FakeWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    windows = windows_;
  }
  return std::any_of(windows.begin(), windows.end(), [](const auto& w) {
    const FakeWindow::State s = w->state();
    return s.visible && !s.destroyed;
  });
}

void FakeApp::set_shown_listener(std::function<void()> listener) {
  std::lock_guard lock(shown_listener_mutex_);
  shown_listener_ = std::move(listener);
}

// The listener runs with its mutex held, so `set_shown_listener` on another thread waits for a
// call in progress. Once it returns, the old listener is no longer running.
void FakeApp::shown_changed() {
  std::lock_guard lock(shown_listener_mutex_);
  if (shown_listener_) shown_listener_();
}

Status FakeApp::emit_to(const std::string& label, const std::string& event,
                        const std::string& payload_json) {
  if (Status named = check_event_name(event); !named) return named;
  if (!fake_window(label)) return fail("no window labelled " + label);
  {
    std::lock_guard lock(mutex_);
    if (emit_error_) return fail(*emit_error_);
  }
  // Recorded straight away on the calling thread, unlike `emit`, which goes through the main
  // queue.
  record(PageEvent{event, payload_json, false}, label);
  return {};
}

Status FakeApp::build_tray(const TrayConfig& config) {
  std::lock_guard lock(mutex_);
  // Counted before the planned error, so failed attempts are included. A failure leaves an earlier
  // tray in place.
  ++tray_attempts_;
  if (tray_error_) return Status::fail(*tray_error_);
  tray_ = config;
  return {};
}

// Only notes the code; nothing is stopped, and a later call overwrites it.
void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code_ = code;
}

// The event handler and the router are in place before the first window exists, and the setup
// callback runs last, when the configured windows can be looked up. If a window cannot be created,
// the setup callback is skipped and the windows already made remain.
Status FakeApp::start(const AppSetup& setup) {
  {
    std::lock_guard lock(mutex_);
    on_window_event_ = setup.on_window_event;
    commands_ = setup.commands;
  }
  router_ = std::make_unique<PageRouter>(*this, setup,
                                         [this](Window& window, const WindowOpRequest& request) {
                                           return backend_window_op(window, request);
                                         });
  for (const auto& config : setup.windows) {
    auto created = create_window(config);
    if (!created) return created.failure();
  }
  if (setup.setup) return setup.setup(*this);
  return {};
}

// Sends a message as a page would and pumps the main queue on the calling thread until the answer
// arrives. Without pumping, a command that hands work to the main thread could not finish.
Result<Json> FakeApp::page_request(const std::string& window_label,
                                   const std::string& request_json) {
  if (!router_) return fail("the shell has not started");
  // Shared with the callback, which may still run after this function has given up waiting.
  auto answer = std::make_shared<std::optional<Result<std::string>>>();
  router_->handle(window_label, request_json,
                  [answer](Result<std::string> result) { answer->emplace(std::move(result)); });
  // Generous: a command thread on a loaded machine may take a while to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answer->has_value() && std::chrono::steady_clock::now() < deadline) {
    pump_wait(std::chrono::milliseconds(100));
  }
  if (!answer->has_value()) return fail("the request was never answered");
  const Result<std::string>& text = **answer;
  if (!text) return text.failure();
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return fail("the answer is not JSON: " + *text);
  return parsed;
}

Result<Json> FakeApp::invoke(const std::string& command, const std::string& window_label,
                             Json args) {
  // Builds the message a page sends, so the command takes the router's path rather than being
  // called directly.
  const Json request = {{"kind", "invoke"}, {"cmd", command}, {"args", std::move(args)}};
  return page_request(window_label, dump_json(request));
}

size_t FakeApp::commands_running() const { return router_ ? router_->commands_running() : 0; }

std::vector<std::string> FakeApp::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

// Answers the operations the router hands to the backend. It reads the state directly rather than
// through `enter`, so these are not recorded in `calls()` and planned failures do not affect them.
Result<Json> FakeApp::backend_window_op(Window& window, const WindowOpRequest& request) {
  // Relies on the app's windows all being made by `create_window`, which builds only `FakeWindow`
  // objects.
  auto& w = static_cast<FakeWindow&>(window);
  const FakeWindow::State state = w.state();
  switch (request.op) {
    // The simulated window has no frame: inner position and outer position are the same point, and
    // `OuterSize` below gives the size that `inner_size` gives.
    case WindowOp::InnerPosition:
      return Json{{"x", state.position.x}, {"y", state.position.y}};
    case WindowOp::OuterSize:
      return Json{{"width", state.size.width}, {"height", state.size.height}};
    case WindowOp::IsMaximized:
      return Json(false);
    case WindowOp::IsFocused:
      return Json(state.focused);
    case WindowOp::IsDecorated:
      return Json(w.config().decorations);
    case WindowOp::IsResizable:
      return Json(w.config().resizable);
    case WindowOp::Title:
      return Json(w.config().title);
    case WindowOp::CursorPosition:
      return Json{{"x", 0}, {"y", 0}};
    // Accepted without effect; `IsMaximized` goes on answering false.
    case WindowOp::ToggleMaximize:
      return Json();
    case WindowOp::OpenUrl: {
      std::lock_guard lock(mutex_);
      // The address is kept for `opened_urls()` and nothing is opened.
      opened_urls_.push_back(request.url);
      return Json();
    }
    default:
      return fail(std::string("window.") + window_op_name(request.op) + " is not available");
  }
}

std::vector<std::string> FakeApp::registered_commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeApp::set_window_event_handler(std::function<void(App&, WindowEvent&)> handler) {
  std::lock_guard lock(mutex_);
  on_window_event_ = std::move(handler);
}

void FakeApp::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}

void FakeApp::add_monitor(Monitor monitor, std::optional<size_t> index) {
  std::lock_guard lock(mutex_);
  // An index past the end is clamped, so 9 with two monitors appends at 2. Leaving the index out
  // also appends.
  size_t at = std::min(index.value_or(monitors_.size()), monitors_.size());
  monitors_.insert(monitors_.begin() + static_cast<std::ptrdiff_t>(at), std::move(monitor));
}

// A primary chosen by name keeps that name, so removing its monitor leaves no primary until one
// with the same name is added.
void FakeApp::remove_monitor(const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(monitors_, [&](const Monitor& m) { return m.name == name; });
}

// Ends the choice by position for good. Passing an empty name simulates a desktop without a
// primary monitor, which is not the same as not calling this.
void FakeApp::set_primary(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  primary_explicit_ = true;
  primary_ = std::move(name);
}

// The error lasts until this is called again with an empty value.
void FakeApp::fail_monitors(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  monitors_error_ = std::move(error);
}

void FakeApp::fail_primary_monitor(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  primary_error_ = std::move(error);
}

void FakeApp::fail_create_window(std::string error, std::optional<std::string> label, int times,
                                 bool raise) {
  // Here 0 plans nothing and leaves earlier plans alone, unlike `FakeWindow::fail`, where it
  // removes one. A negative count lasts until `clear_create_failures()`.
  if (times == 0) return;
  std::lock_guard lock(mutex_);
  create_failures_.push_back(CreateFailure{std::move(error), std::move(label), times, raise});
}

void FakeApp::clear_create_failures() {
  std::lock_guard lock(mutex_);
  create_failures_.clear();
}

std::vector<WindowConfig> FakeApp::create_requests() const {
  std::lock_guard lock(mutex_);
  return create_requests_;
}

// Simulates an event from the desktop. For `Destroyed` and `Focused` the state changes before the
// handler runs, so the handler sees the result. An unknown label still reaches the handler but
// changes no window.
WindowEvent FakeApp::raise_window_event(WindowEvent::Kind kind, const std::string& label) {
  WindowEvent event{kind, label};
  // Held to the end because `label` may refer to the window's own configuration, as it does from
  // `request_close`, and must outlive `unregister`.
  auto w = fake_window(label);
  if (kind == WindowEvent::Kind::Destroyed && w) {
    w->mark_destroyed();
    unregister(label);
  }
  if (kind == WindowEvent::Kind::Focused && w) {
    std::lock_guard lock(w->mutex_);
    w->state_.focused = true;
  }
  dispatch_window_event(event);
  // The handler received the event by reference and may have set `prevent_close`. If it did not,
  // the window is destroyed and a second event reports that, while the caller still gets the first
  // one back.
  if (kind == WindowEvent::Kind::CloseRequested && !event.prevent_close && w) {
    w->mark_destroyed();
    unregister(label);
    WindowEvent destroyed{WindowEvent::Kind::Destroyed, label};
    dispatch_window_event(destroyed);
  }
  return event;
}

// The handler is copied and called without the lock, so it may create or destroy windows or
// replace the handler itself.
void FakeApp::dispatch_window_event(WindowEvent& event) {
  std::function<void(App&, WindowEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_window_event_;
  }
  if (handler) handler(*this, event);
}

void FakeApp::unregister(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

std::optional<Monitor> FakeApp::monitor_at(int64_t x, int64_t y) const {
  std::lock_guard lock(mutex_);
  for (const auto& m : monitors_) {
    // The right and bottom edges are excluded: with monitors at x 0 and 1920, both 1920 wide, x
    // 1920 belongs to the second alone. The sums are 64-bit to avoid overflow, and where monitors
    // overlap the first in the list wins.
    if (x >= m.x && y >= m.y && x < int64_t{m.x} + m.width && y < int64_t{m.y} + m.height) {
      return m;
    }
  }
  return std::nullopt;
}

size_t FakeApp::pump() {
  std::thread::id previous;
  {
    std::lock_guard lock(mutex_);
    // Remembered so that a pump started from within a task gives the role back to the outer pump
    // when it ends.
    previous = pumping_thread_;
    pumping_thread_ = std::this_thread::get_id();
  }
  size_t ran = 0;
  // What the drained tasks queue runs in the same pump.
  while (main_queue_.pending()) {
    ran += main_queue_.drain([this](const PageEvent& e) { record(e); });
  }
  std::lock_guard lock(mutex_);
  pumping_thread_ = previous;
  return ran;
}

size_t FakeApp::pump_wait(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    tasks_changed_.wait_for(lock, timeout, [&] { return main_queue_.pending(); });
  }
  return pump();
}

size_t FakeApp::pending_tasks() const { return main_queue_.waiting_tasks(); }

size_t FakeApp::drop_pending() { return main_queue_.drop(); }

void FakeApp::shutdown(std::string error) { main_queue_.end(std::move(error)); }

std::vector<EmittedEvent> FakeApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// The matches keep the order in which they were recorded.
std::vector<EmittedEvent> FakeApp::events_named(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

void FakeApp::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// Affects `emit`, `emit_to_shown` and `emit_to` alike; nothing is recorded while the error is set.
// An empty value lifts it.
void FakeApp::fail_emit(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  emit_error_ = std::move(error);
}

std::optional<TrayConfig> FakeApp::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

int FakeApp::tray_build_attempts() const {
  std::lock_guard lock(mutex_);
  return tray_attempts_;
}

void FakeApp::fail_build_tray(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  tray_error_ = std::move(error);
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace velix::shell::fake
