#pragma once

// The web-view application shell: windows with labels, web views serving the
// compiled-in pages, monitors, the main-thread task queue, commands and events.
// The system's logic talks only to this interface; gtk/ is the real backend and
// fake/ an in-memory one for tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace velix::shell {

// Ordered, so records keep the field order in which the host writes them.
using Json = nlohmann::ordered_json;

// A monitor in physical pixels of the virtual desktop (origin: the primary
// monitor's top-left corner).
struct Monitor {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  double scale = 1.0;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The platform's own handle of a window, for the few calls the shell does not offer.
struct NativeHandle {
  // WaylandLayer: a layer-shell surface, which the compositor keeps on top.
  enum class Kind { X11, Win32, WaylandLayer, Other };
  Kind kind = Kind::Other;
  uint64_t value = 0;  // X11: the Window XID; Win32: the HWND
};

// How a window is created. Sizes and positions are logical pixels, as a window
// configuration states them.
struct WindowConfig {
  std::string label;
  std::string url = "/index.html";  // an asset path of the application
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  std::optional<double> x, y;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;
  // An override-redirect popup: outside the window manager's control, so it can
  // be click-through and cover a whole monitor.
  bool popup = false;
  // While the window stays hidden this long, its web view (and the web process
  // that serves only it) is released; showing the window loads the page again
  // at the address it had. Unset: the view lives as long as the window.
  std::optional<unsigned> release_page_after_hidden_ms;
};

class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  // Asks to close, as the keyboard shortcut or the page's close button does: the
  // close-requested event runs and may refuse it.
  virtual Status request_close() = 0;
  virtual Status destroy() = 0;

  virtual Status set_position(PhysicalPosition position) = 0;
  virtual Status set_size(PhysicalSize size) = 0;  // inner size
  virtual Status set_logical_position(double x, double y) = 0;
  virtual Status set_logical_size(double width, double height) = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_always_on_top() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  virtual Status set_focusable(bool focusable) = 0;
  virtual Status start_dragging() = 0;
  virtual Result<NativeHandle> native_handle() = 0;
};
using WindowPtr = std::shared_ptr<Window>;

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Focused };
  Kind kind;
  std::string label;
  // Set by a handler of CloseRequested to keep the window open.
  bool prevent_close = false;
};

// Where a command call came from. Host inputs (the application, the state) are
// never taken from the page.
class App;

struct CommandCall {
  std::string command;
  std::string window_label;
  Json args;  // always an object
};
// Runs one command body against the application that received the call.
using CommandHandler = std::function<Result<Json>(App&, const CommandCall&)>;

using Task = std::function<void()>;

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayConfig {
  std::string tooltip;
  std::vector<TrayMenuItem> items;                          // in menu order
  std::function<void(const std::string& id)> on_menu_item;  // main thread
  // Primary activation of the icon (a double click where the platform has one).
  std::function<void()> on_activate;  // main thread
};

class App {
 public:
  virtual ~App() = default;

  // Registry.
  virtual std::vector<WindowPtr> windows() = 0;
  virtual WindowPtr window(const std::string& label) = 0;
  // Creates a window and its web view. Main thread only.
  virtual Result<WindowPtr> create_window(const WindowConfig& config) = 0;

  // Monitors, in physical pixels.
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  // Main-thread task queue. Runs the task at once when the caller is the main
  // thread; otherwise queues it and wakes the loop. Refused once the loop has ended.
  virtual Status run_on_main_thread(Task task) = 0;
  [[nodiscard]] virtual bool is_main_thread() const = 0;

  // Sends an event to every page, from any thread. `payload_json` is serialized
  // JSON text, so hot senders can build it once.
  virtual Status emit(const std::string& event, const std::string& payload_json) = 0;
  Status emit(const std::string& event, const Json& payload) { return emit(event, payload.dump()); }
  // Sends an event to every page whose window is shown, from any thread: for
  // events a hidden page has no use for, which then cost nothing while every
  // window is hidden (the pointer's position sixty times a second).
  virtual Status emit_to_shown(const std::string& event, const std::string& payload_json) = 0;
  // Whether any window may be shown, from any thread. A sender of events for
  // shown pages can sleep while it is false and wake on the listener, which
  // the shell calls (on any thread) whenever a window is shown or hidden. One
  // listener at a time; an empty one removes it, and once that call returns
  // the old listener is not running and will not run again.
  [[nodiscard]] virtual bool any_window_shown() const = 0;
  virtual void set_shown_listener(std::function<void()> listener) = 0;
  // Sends an event to the page of one window; fails when no window has that label.
  virtual Status emit_to(const std::string& label, const std::string& event,
                         const std::string& payload_json) = 0;

  // The tray icon with its menu; it stays until the program ends.
  virtual Status build_tray(const TrayConfig& config) = 0;

  // Ends the event loop; run() then returns `code`.
  virtual void exit(int code) = 0;
};

// What the process entry registers before the shell starts.
struct AppSetup {
  std::vector<WindowConfig> windows;                        // created at start, in order
  std::vector<std::string> commands;                        // names the dispatcher answers
  CommandHandler command_handler;                           // runs on a command thread
  std::function<void(App&, WindowEvent&)> on_window_event;  // main thread
  std::function<Status(App&)> setup;  // main thread, once, after the windows exist
  // The windows whose pages the capability covers; every request from a page of
  // another window is refused. Unset: no page may ask anything.
  std::function<bool(std::string_view label)> capability;
  // Commands that only some covered windows may call. Unset: every covered
  // window may call every command.
  std::function<bool(std::string_view label, std::string_view command)> command_allowed;
  // Window operations (by the page's name: "minimize", "toggleMaximize", …) a
  // covered window's page may not ask of its window: a failure refuses the
  // request with its text. Unset: every operation the capability lists.
  std::function<Status(std::string_view label, std::string_view window_op)> window_op_allowed;
  // Asked on the main thread before a hidden window's page is released (see
  // WindowConfig): false keeps it, for as long as it runs something that must
  // go on; it is asked again after the same delay. Unset: always released.
  std::function<bool(std::string_view label)> page_may_be_released;
  // Runs first on every thread the shell starts (the command threads).
  std::function<void()> thread_init;
};

}  // namespace velix::shell
