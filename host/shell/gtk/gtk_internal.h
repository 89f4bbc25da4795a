#pragma once

// The GTK backend's classes, shared by its source files.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "shell/coordinates.h"
#include "shell/frame_blit.h"
#include "shell/held_events.h"
#include "shell/main_queue.h"
#include "shell/main_thread.h"
#include "shell/page_request.h"
#include "shell/page_router.h"
#include "shell/shell.h"
#include "shell/window_fit.h"

#include <libayatana-appindicator/app-indicator.h>

namespace velix::shell::gtk {

class GtkApp;
class FrameSocket;

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(GtkApp& app, WindowConfig config);
  ~GtkWindowImpl() override;

  // Builds the GTK window and its web view; main thread.
  Status build(WebKitWebContext* context);
  // Starts the page load and answers whether it did; the application
  // serializes first loads.
  bool start_load();

  [[nodiscard]] const std::string& label() const override { return config_.label; }
  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status unminimize() override;
  Status set_focus() override;
  Status request_close() override;
  Status destroy() override;
  Status set_position(PhysicalPosition position) override;
  Status set_size(PhysicalSize size) override;
  Status set_logical_position(double x, double y) override;
  Status set_logical_size(double width, double height) override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<bool> is_always_on_top() override;
  Status set_always_on_top(bool on) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_focusable(bool focusable) override;
  Status start_dragging() override;
  Result<NativeHandle> native_handle() override;

  // Main thread only.
  // The window operations of a page that only this backend can answer.
  Result<Json> backend_window_op(const WindowOpRequest& request);
  // Hands the page a host event; `script` is the same event as a script,
  // for a page whose web process has not said it takes events as messages.
  void deliver(const std::string& event, const std::string& payload_json,
               const std::string& script);
  // Whether the window is shown (main thread).
  [[nodiscard]] bool shown() const;
  void on_composited_changed(bool composited);
  [[nodiscard]] bool alive() const { return window_ != nullptr; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  // An overlay's page: every overlay page runs in one web process.
  [[nodiscard]] bool overlay_page() const { return config_.popup && config_.transparent; }
  // Whether the page's web process has ended and the page waits to be made again.
  [[nodiscard]] bool page_lost() const { return page_lost_; }
  // Makes the page of a window whose web process ended again, in a new web view.
  void remake_lost_page();

 private:
  // Runs `f(*this)` on the main thread and waits for its result, with the
  // window kept alive meanwhile; fails when the window was destroyed.
  template <class F>
  auto on_main(F&& f) -> std::invoke_result_t<F, GtkWindowImpl&>;

  // The web view with its user content manager, in a window that has none.
  void build_view();
  // Destroys the web view, and with the last page in it its web process.
  void drop_view();
  void arm_release_timer();
  void cancel_release_timer();
  static gboolean on_release_timer(gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_view_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void evaluate(const std::string& script);
  Status main_show();
  Status main_request_close();
  void main_resize_within_work_area(int width, int height);
  Status apply_input_shape();
  unsigned long xid() const;
  Result<PhysicalPosition> inner_position();
  Result<PhysicalSize> outer_size();
  PhysicalSize layer_size() const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_draw_frame(GtkWidget*, cairo_t* cr, gpointer self);
  static void on_frame_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer self);
  // Takes a frame the page presents (a changed rectangle and its pixels) into
  // the window's picture and has that part of the window repainted.
  Status take_frame(JSCValue* frame);

 public:
  // The same for a frame that came over the frame stream (see frame_socket.h).
  Status put_frame(FrameRect rect, std::span<const uint8_t> rgba);
  // WebKit's identifier of this window's page, as the web process knows it.
  [[nodiscard]] uint64_t page_id() const;
  // Counts a refused frame; reports the first.
  void refused_frame(const std::string& why);

 private:
  static void on_shown_changed(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer self);

  GtkApp& app_;
  WindowConfig config_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // The page's address when its view was released while hidden (with the
  // page's own fragment), loaded again when the window is shown.
  std::string resume_uri_;
  guint release_timer_ = 0;
  bool page_lost_ = false;
  bool load_started_ = false;
  bool load_finished_ = false;
  HeldEvents held_;
  // Set once the module in the page's web process has said it hands the page
  // events sent as messages (see shell/page_messages.h).
  bool events_by_message_ = false;
  // Asked to be shown: an overlay waits for a compositor before it is mapped.
  bool want_shown_ = false;
  bool ignore_cursor_ = false;
  bool always_on_top_ = false;
  // A transparent window's picture, as its page presented it: the host puts
  // it on the window itself (see take_frame). Clear until the first frame.
  TiledPicture picture_;
  // Frames refused so far; the first refusal is reported.
  unsigned refused_frames_ = 0;
  // An overlay made as a layer-shell surface on the Wayland display (see
  // layer_surface.h): the compositor places and sizes it on the monitor that
  // holds the position the host gave, and these answer for it.
  bool layer_ = false;
  PhysicalPosition layer_position_{};
  PhysicalSize layer_size_{};
};

class GtkApp final : public App {
 public:
  explicit GtkApp(const AppSetup& setup);

  Status init();
  int run();

  std::vector<WindowPtr> windows() override;
  WindowPtr window(const std::string& label) override;
  Result<WindowPtr> create_window(const WindowConfig& config) override;
  Result<std::vector<Monitor>> monitors() override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Status run_on_main_thread(Task task) override;
  [[nodiscard]] bool is_main_thread() const override;
  Status emit(const std::string& event, const std::string& payload_json) override;
  Status emit_to_shown(const std::string& event, const std::string& payload_json) override;
  [[nodiscard]] bool any_window_shown() const override;
  void set_shown_listener(std::function<void()> listener) override;
  Status emit_to(const std::string& label, const std::string& event,
                 const std::string& payload_json) override;
  Status build_tray(const TrayConfig& config) override;
  void exit(int code) override;

  // Runs `f` on the main thread and waits for its result (a Result<T> or a Status).
  template <class F>
  auto call_on_main(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (is_main_thread()) return f();
    return wait_for_main_thread<R>([this](Task task) { return main_queue_.post(std::move(task)); },
                                   std::forward<F>(f));
  }

  // Main thread only.
  void handle_page_request(GtkWindowImpl& sender, JSCValue* message,
                           WebKitScriptMessageReply* reply);
  void window_event(WindowEvent& event);
  void window_destroyed(GtkWindowImpl& window);
  // A window was shown (`shown`) or hidden: keeps any_shown_ true while any
  // window is shown.
  void window_shown_changed(bool shown);
  void queue_load(const std::shared_ptr<GtkWindowImpl>& window);
  void load_finished(GtkWindowImpl& window);
  // A view that is made again loads anew: one still loading no longer holds the queue.
  void reload(const std::shared_ptr<GtkWindowImpl>& window);
  // A live overlay page whose web process the next overlay page shares, or null.
  WebKitWebView* overlay_peer(const GtkWindowImpl& except);
  // Makes every page whose web process ended again, once every page of that
  // process has heard of it.
  void page_lost();
  // Whether a hidden window's page may be released now (see AppSetup).
  bool page_may_be_released(const std::string& label);
  PhysicalPosition origin();  // the primary monitor's top-left, physical pixels
  // The display whose monitors are the host's: the Wayland one when the
  // overlays are made there (each monitor at the compositor's scale for it),
  // else the default.
  GdkDisplay* monitor_display() const;
  // The primary of those monitors, and its top-left in physical pixels.
  GdkMonitor* primary_monitor_of_display() const;
  PhysicalPosition monitor_origin() const;
  // The Wayland display the overlays are made on, or nullptr when they are X11
  // windows (see layer_surface.h).
  [[nodiscard]] GdkDisplay* layer_display() const { return layer_display_; }
  std::shared_ptr<GtkWindowImpl> find(const std::string& label);
  ~GtkApp() override;

 private:
  friend struct TaskSource;
  void drain();
  void deliver_all(const PageEvent& event);
  Status queue_event(const std::string& event, const std::string& payload_json, bool shown_only);
  Result<std::shared_ptr<GtkWindowImpl>> create_window_main(const WindowConfig& config);

  AppSetup setup_;
  std::unique_ptr<PageRouter> router_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  GSource* task_source_ = nullptr;
  GdkDisplay* layer_display_ = nullptr;
  // Where the overlay pages stream their frames; null when it could not be
  // opened (frames then come as messages).
  std::unique_ptr<FrameSocket> frames_;
  guint remake_source_ = 0;

  std::mutex registry_mutex_;
  std::vector<std::shared_ptr<GtkWindowImpl>> windows_;

  // Tasks and events for the pages from other threads; the task source drains it.
  MainQueue main_queue_{[] { g_main_context_wakeup(nullptr); }};
  // Whether any window may be shown, for emit_to_shown on other threads: with
  // none, its events are dropped at once instead of waking the loop for no page.
  std::atomic<bool> any_shown_{true};
  std::mutex shown_listener_mutex_;
  std::function<void()> shown_listener_;

  std::deque<std::weak_ptr<GtkWindowImpl>> load_queue_;
  GtkWindowImpl* loading_ = nullptr;

  AppIndicator* indicator_ = nullptr;
  TrayConfig tray_;
  int exit_code_ = 0;
  bool quit_requested_ = false;
  bool loop_running_ = false;
};

template <class F>
auto GtkWindowImpl::on_main(F&& f) -> std::invoke_result_t<F, GtkWindowImpl&> {
  using R = std::invoke_result_t<F, GtkWindowImpl&>;
  return app_.call_on_main([self = shared_from_this(), f = std::forward<F>(f)]() mutable -> R {
    if (!self->alive()) return fail("window " + self->config_.label + " was destroyed");
    return f(*self);
  });
}

}  // namespace velix::shell::gtk
