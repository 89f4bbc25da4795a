#pragma once

// An in-memory shell for tests: monitors the test sets, windows that only hold
// state, a main thread the test pumps, recorded events, tray and exit code, and
// a failure switch on every operation. Deterministic and display-free.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_queue.h"
#include "shell/page_router.h"
#include "shell/shell.h"

namespace velix::shell::fake {

class FakeApp;

// Every operation of a window, for failure injection and the call log.
enum class Op {
  Show,
  Hide,
  Minimize,
  Unminimize,
  SetFocus,
  RequestClose,
  Destroy,
  SetPosition,
  SetSize,
  SetLogicalPosition,
  SetLogicalSize,
  OuterPosition,
  InnerSize,
  ScaleFactor,
  CurrentMonitor,
  IsVisible,
  IsMinimized,
  IsAlwaysOnTop,
  SetAlwaysOnTop,
  SetIgnoreCursorEvents,
  SetFocusable,
  StartDragging,
  NativeHandle,
};

// "show", "set_position", … (the method's name).
const char* op_name(Op op);

class FakeWindow : public Window {
 public:
  FakeWindow(FakeApp& app, WindowConfig config, uint64_t xid);

  [[nodiscard]] const std::string& label() const override { return config_.label; }

  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status set_focus() override;
  // Raises CloseRequested through the app's handler; destroys the window unless
  // the handler refused the close.
  Status request_close() override;
  // Removes the window from the registry and raises Destroyed, synchronously.
  Status destroy() override;

  Status set_position(PhysicalPosition position) override;
  Status set_size(PhysicalSize size) override;
  Status set_logical_position(double x, double y) override;
  Status set_logical_size(double width, double height) override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  // The monitor that holds the window's centre, if any.
  Result<std::optional<Monitor>> current_monitor() override;

  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<bool> is_always_on_top() override;
  Status set_always_on_top(bool on) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_focusable(bool focusable) override;
  Status start_dragging() override;
  Result<NativeHandle> native_handle() override;

  // --- test controls ---

  // Makes `op` fail with `error` from now on (until cleared); `times` limits it
  // to that many calls.
  void fail(Op op, std::string error, int times = -1);
  void clear_failure(Op op);
  void clear_failures();

  // State as the operations left it (read without failure injection).
  struct State {
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool always_on_top = false;
    bool ignore_cursor_events = false;
    bool focusable = true;
    bool destroyed = false;
    PhysicalPosition position;
    PhysicalSize size;
    double scale = 1.0;
  };
  [[nodiscard]] State state() const;
  [[nodiscard]] const WindowConfig& config() const { return config_; }
  // Changes state behind the program's back, as the user or the system would
  // (a window hidden by another program, topmost lost, …).
  void set_state(const State& state);
  void set_scale(double scale);

  // The operations called so far, in order (failed ones included).
  [[nodiscard]] std::vector<Op> calls() const;
  void clear_calls();

 private:
  friend class FakeApp;
  // Logs the call and answers its injected failure, if any.
  std::optional<std::string> enter(Op op);
  Status guard(Op op);
  void mark_destroyed();

  FakeApp& app_;
  const WindowConfig config_;
  const uint64_t xid_;
  mutable std::mutex mutex_;
  State state_;
  struct Failure {
    std::string error;
    int remaining;  // -1: always
  };
  std::map<Op, Failure> failures_;
  std::vector<Op> calls_;
};

struct EmittedEvent {
  std::string name;
  Json payload;  // parsed; null when the text was not JSON
  std::string payload_json;
  std::optional<std::string> target;  // sent to one window only
  bool shown_only = false;            // sent to the shown windows' pages only
};

class FakeApp : public App {
 public:
  // The constructing thread is the main thread.
  FakeApp();
  ~FakeApp() override;
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  // --- App ---
  std::vector<WindowPtr> windows() override;  // in creation order
  WindowPtr window(const std::string& label) override;
  Result<WindowPtr> create_window(const WindowConfig& config) override;
  Result<std::vector<Monitor>> monitors() override;
  Result<std::optional<Monitor>> primary_monitor() override;
  // Inline on the main thread (or the pumping thread), otherwise queued until
  // pump(). Refused after shutdown().
  Status run_on_main_thread(Task task) override;
  [[nodiscard]] bool is_main_thread() const override;
  // Recorded at once on the main thread; from another thread queued with the
  // tasks, in order, and recorded when pumped (as the real shell delivers).
  using App::emit;
  Status emit(const std::string& event, const std::string& payload_json) override;
  Status emit_to_shown(const std::string& event, const std::string& payload_json) override;
  // Whether any registered window's state is visible; the listener is called
  // after every show, hide and set_state.
  [[nodiscard]] bool any_window_shown() const override;
  void set_shown_listener(std::function<void()> listener) override;
  Status emit_to(const std::string& label, const std::string& event,
                 const std::string& payload_json) override;
  Status build_tray(const TrayConfig& config) override;
  // Recorded; does not end anything by itself.
  void exit(int code) override;

  // --- start, as the real shell does it ---

  // Registers the handlers, commands and capability of `setup`, creates its
  // windows in order (a failure stops and is returned) and runs its setup step.
  Status start(const AppSetup& setup);
  // A request from the page of `window_label`, as the page bridge sends it,
  // through the same router as the real shell: parsed, checked against the
  // capability, commands on their own threads. Call it on the main thread; it
  // pumps the main thread until the answer is there and returns it parsed.
  Result<Json> page_request(const std::string& window_label, const std::string& request_json);
  // A command call from a page, as page_request sends it.
  Result<Json> invoke(const std::string& command, const std::string& window_label,
                      Json args = Json::object());
  // Commands whose bodies are still running.
  [[nodiscard]] size_t commands_running() const;
  // Addresses a page asked to open with the system's handler.
  [[nodiscard]] std::vector<std::string> opened_urls() const;
  [[nodiscard]] std::vector<std::string> registered_commands() const;
  void set_window_event_handler(std::function<void(App&, WindowEvent&)> handler);

  // --- monitors ---
  void set_monitors(std::vector<Monitor> monitors);
  void add_monitor(Monitor monitor, std::optional<size_t> index = std::nullopt);
  void remove_monitor(const std::string& name);
  // The primary monitor by name; nullopt: the system reports none. Until this is
  // called the primary is the monitor at the origin, else the first one.
  void set_primary(std::optional<std::string> name);
  // monitors() / primary_monitor() fail with `error` while set.
  void fail_monitors(std::optional<std::string> error);
  void fail_primary_monitor(std::optional<std::string> error);

  // --- window creation ---
  // The next `times` creations (-1: all) of `label` (nullopt: any label) return
  // `error`, or throw std::runtime_error(error) when `raise` is set.
  void fail_create_window(std::string error, std::optional<std::string> label = std::nullopt,
                          int times = -1, bool raise = false);
  void clear_create_failures();
  // Every configuration passed to create_window, failed ones included.
  [[nodiscard]] std::vector<WindowConfig> create_requests() const;
  std::shared_ptr<FakeWindow> fake_window(const std::string& label);

  // --- window events ---
  // Raises an event through the registered handler and returns it as the
  // handler left it. An unrefused CloseRequested destroys the window; Destroyed
  // removes it from the registry first, as if something else destroyed it.
  WindowEvent raise_window_event(WindowEvent::Kind kind, const std::string& label);

  // --- main thread ---
  // Runs queued tasks and records queued events (and what they queue) on the
  // calling thread, which counts as the main thread meanwhile. Returns how many
  // tasks ran.
  size_t pump();
  // Waits up to `timeout` for a task or an event to be queued, then pumps.
  size_t pump_wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  [[nodiscard]] size_t pending_tasks() const;
  // Destroys queued tasks without running them (and queued events unrecorded);
  // returns how many tasks.
  size_t drop_pending();
  // The loop has ended: queued tasks are dropped and run_on_main_thread refuses
  // with `error` from now on.
  void shutdown(std::string error = kEventLoopEnded);

  // --- events, tray, exit ---
  [[nodiscard]] std::vector<EmittedEvent> events() const;
  [[nodiscard]] std::vector<EmittedEvent> events_named(const std::string& name) const;
  void clear_events();
  void fail_emit(std::optional<std::string> error);

  [[nodiscard]] std::optional<TrayConfig> tray() const;
  [[nodiscard]] int tray_build_attempts() const;
  void fail_build_tray(std::optional<std::string> error);

  [[nodiscard]] std::optional<int> exit_code() const;

 private:
  friend class FakeWindow;
  void unregister(const std::string& label);
  Result<Json> backend_window_op(Window& window, const WindowOpRequest& request);
  void dispatch_window_event(WindowEvent& event);
  std::optional<Monitor> monitor_at(int64_t x, int64_t y) const;
  void shown_changed();
  Status queue_event(const std::string& event, const std::string& payload_json, bool shown_only);
  // Adds a delivered event to the record.
  void record(const PageEvent& event, std::optional<std::string> target = std::nullopt);

  mutable std::mutex mutex_;
  std::condition_variable tasks_changed_;
  std::thread::id main_thread_;
  std::thread::id pumping_thread_;
  // Tasks and events from other threads, until pumped; the same queue the
  // real shell drains.
  MainQueue main_queue_{[this] {
    std::lock_guard lock(mutex_);
    tasks_changed_.notify_all();
  }};

  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<WindowConfig> create_requests_;
  uint64_t next_xid_ = 0x400001;
  struct CreateFailure {
    std::string error;
    std::optional<std::string> label;
    int remaining;
    bool raise;
  };
  std::vector<CreateFailure> create_failures_;

  std::vector<Monitor> monitors_;
  bool primary_explicit_ = false;
  std::optional<std::string> primary_;
  std::optional<std::string> monitors_error_;
  std::optional<std::string> primary_error_;

  std::function<void(App&, WindowEvent&)> on_window_event_;
  std::vector<std::string> commands_;
  std::unique_ptr<PageRouter> router_;
  std::vector<std::string> opened_urls_;

  std::mutex shown_listener_mutex_;
  std::function<void()> shown_listener_;

  std::vector<EmittedEvent> events_;
  std::optional<std::string> emit_error_;
  std::optional<TrayConfig> tray_;
  int tray_attempts_ = 0;
  std::optional<std::string> tray_error_;
  std::optional<int> exit_code_;
};

}  // namespace velix::shell::fake
