#include "shell/gtk/gtk_app.h"

#include <libayatana-appindicator/app-indicator.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/cursor.h"
#include "shell/assets.h"
#include "shell/gtk/frame_socket.h"
#include "shell/gtk/gl_off.h"
#include "shell/gtk/gtk_internal.h"
#include "shell/gtk/layer_surface.h"

namespace velix::shell::gtk {

namespace {

constexpr const char* kScheme = "velix";
constexpr const char* kHost = "localhost";

// Serves the embedded assets. Only the compiled-in table is consulted, so no
// address can reach a file on disk; unknown paths fall back to index.html.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &error);
  if (!parsed) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* host = g_uri_get_host(parsed);
  if (!host || std::string_view(host) != kHost) {
    g_uri_unref(parsed);
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  auto asset = load_asset(g_uri_get_path(parsed));
  g_uri_unref(parsed);
  if (!asset) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  const auto size = static_cast<gint64>(bytes->size());
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
  // Headers as a web server sends them, so scripts see the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

std::string data_dir(const char* base) { return std::string(base) + "/velix"; }

// The folder of the module that streams the overlay pages' frames (see
// shell/frame_stream.h): web-extensions/ beside the program in a build tree,
// lib/velix/web-extensions when installed. Empty when neither holds it.
std::string frame_module_dir() {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return {};
  exe.resize(static_cast<size_t>(n));
  gchar* bin = g_path_get_dirname(exe.c_str());
  const std::string base(bin);
  g_free(bin);
  for (const std::string& dir : {base + "/web-extensions", base + "/../lib/velix/web-extensions"}) {
    if (g_file_test((dir + "/velix-frames.so").c_str(), G_FILE_TEST_IS_REGULAR)) return dir;
  }
  return {};
}

// Where the frame socket's private folder goes: the user's runtime folder,
// which only the user can enter.
std::string frame_socket_base() {
  const char* runtime = g_get_user_runtime_dir();
  return runtime != nullptr && g_file_test(runtime, G_FILE_TEST_IS_DIR) ? runtime : g_get_tmp_dir();
}

}  // namespace

GtkApp::~GtkApp() = default;

// A GSource that drains the cross-thread queue; it stays attached, so waking
// the loop for a task or an event costs no allocation.
struct TaskSource {
  GSource source;
  GtkApp* app;

  static gboolean prepare(GSource* s, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<TaskSource*>(s)->app->main_queue_.pending();
  }
  static gboolean check(GSource* s) {
    return reinterpret_cast<TaskSource*>(s)->app->main_queue_.pending();
  }
  static gboolean dispatch(GSource* s, GSourceFunc, gpointer) {
    reinterpret_cast<TaskSource*>(s)->app->drain();
    return G_SOURCE_CONTINUE;
  }
};

GSourceFuncs kTaskSourceFuncs = {
    TaskSource::prepare, TaskSource::check, TaskSource::dispatch, nullptr, nullptr, nullptr};

GtkApp::GtkApp(const AppSetup& setup)
    : setup_(setup),
      router_(std::make_unique<PageRouter>(
          *this, setup_,
          [](Window& window, const WindowOpRequest& request) {
            return static_cast<GtkWindowImpl&>(window).backend_window_op(request);
          })),
      main_thread_(std::this_thread::get_id()) {}

Status GtkApp::init() {
  task_source_ = g_source_new(&kTaskSourceFuncs, sizeof(TaskSource));
  reinterpret_cast<TaskSource*>(task_source_)->app = this;
  g_source_set_priority(task_source_, G_PRIORITY_DEFAULT);
  g_source_attach(task_source_, nullptr);

  // One context on one explicit data directory: local storage is shared by every
  // window and survives restarts.
  const std::string data = data_dir(g_get_user_data_dir());
  const std::string cache = data_dir(g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // The overlay pages' frames come over a socket of their own when the module
  // that writes them is there; otherwise as messages.
  const std::string modules = frame_module_dir();
  if (modules.empty()) {
    g_printerr("[shell] overlay frames: as messages (no web process module beside the program)\n");
  } else {
    std::string why;
    frames_ = FrameSocket::open(
        frame_socket_base(),
        [this](const StreamFrame& frame) {
          std::shared_ptr<GtkWindowImpl> target;
          {
            const std::lock_guard lock(registry_mutex_);
            for (const auto& w : windows_) {
              if (w->page_id() == frame.page) target = w;
            }
          }
          if (!target) return;  // a window closed while its frames were on the way
          if (Status s = target->put_frame(frame.rect, frame.rgba); !s) {
            target->refused_frame(s.error());
          }
        },
        why);
    if (frames_) {
      g_printerr("[shell] overlay frames: over their own socket\n");
      webkit_web_context_set_web_extensions_directory(context_, modules.c_str());
      webkit_web_context_set_web_extensions_initialization_user_data(
          context_,
          g_variant_new("(ss)", frames_->path().c_str(), frame_key_hex(frames_->key()).c_str()));
    } else {
      g_printerr("[shell] overlay frames: as messages (%s)\n", why.c_str());
    }
  }

  // Every page comes from memory and nothing navigates back: WebKit's memory
  // and back-forward caches would only hold copies in each web process.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kScheme, serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (platform::is_wayland_session(std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("XDG_SESSION_TYPE"))) {
    std::string why;
    layer_display_ = layer::open_display(why);
    // The program's own lines on the standard error stream; the tests read them.
    if (layer_display_ != nullptr) {
      platform::set_monitors_are_wayland_outputs(true);
      g_printerr("[shell] overlays: layer-shell surfaces on the Wayland display\n");
    } else {
      g_printerr("[shell] overlays: XWayland windows (%s)\n", why.c_str());
    }
  }

  g_signal_connect(
      gdk_screen_get_default(), "composited-changed",
      G_CALLBACK(+[](GdkScreen* screen, gpointer self) {
        const bool composited = gdk_screen_is_composited(screen);
        for (auto& w : static_cast<GtkApp*>(self)->windows()) {
          std::static_pointer_cast<GtkWindowImpl>(w)->on_composited_changed(composited);
        }
      }),
      this);

  return {};
}

int GtkApp::run() {
  for (const auto& config : setup_.windows) {
    auto w = create_window_main(config);
    if (!w) throw std::runtime_error("running the application failed: " + w.error());
  }
  if (setup_.setup) {
    Status s = setup_.setup(*this);
    if (!s) throw std::runtime_error("running the application failed: " + s.error());
  }
  if (!quit_requested_) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  main_queue_.end();  // destroying waiting tasks releases their callers
  // Commands still running find the loop gone and end; none outlives the shell.
  router_->stop();
  if (indicator_) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
  }
  for (auto& w : windows()) {
    (void)std::static_pointer_cast<GtkWindowImpl>(w)->destroy();
  }
  return exit_code_;
}

std::vector<WindowPtr> GtkApp::windows() {
  std::lock_guard lock(registry_mutex_);
  return {windows_.begin(), windows_.end()};
}

WindowPtr GtkApp::window(const std::string& label) { return find(label); }

std::shared_ptr<GtkWindowImpl> GtkApp::find(const std::string& label) {
  std::lock_guard lock(registry_mutex_);
  for (auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

Result<WindowPtr> GtkApp::create_window(const WindowConfig& config) {
  auto r = call_on_main([&]() -> Result<WindowPtr> {
    auto w = create_window_main(config);
    if (!w) return Result<WindowPtr>::fail(w.error());
    return WindowPtr(*w);
  });
  return r;
}

Result<std::shared_ptr<GtkWindowImpl>> GtkApp::create_window_main(const WindowConfig& config) {
  using R = Result<std::shared_ptr<GtkWindowImpl>>;
  if (config.label.empty()) return R::fail("a window needs a label");
  if (find(config.label)) return R::fail("a window labelled " + config.label + " already exists");
  auto w = std::make_shared<GtkWindowImpl>(*this, config);
  Status built = w->build(context_);
  if (!built) return R::fail("failed to create window " + config.label + ": " + built.error());
  {
    std::lock_guard lock(registry_mutex_);
    windows_.push_back(w);
  }
  queue_load(w);
  if (config.visible) {
    Status shown = w->show();
    if (!shown)
      g_printerr("[shell] window %s not shown: %s\n", config.label.c_str(), shown.error().c_str());
  }
  return w;
}

// Web views sharing a context load one after the other: concurrent first loads
// race in the shared storage and network processes.
void GtkApp::queue_load(const std::shared_ptr<GtkWindowImpl>& window) {
  load_queue_.push_back(window);
  if (!loading_) load_finished(*window);
}

void GtkApp::load_finished(GtkWindowImpl& window) {
  if (loading_ && loading_ != &window) return;
  loading_ = nullptr;
  // Serving a page decompresses its assets; the allocator keeps what they took
  // unless asked to give it back.
  malloc_trim(0);
  while (!load_queue_.empty()) {
    auto next = load_queue_.front().lock();
    load_queue_.pop_front();
    if (next && next->alive() && next->start_load()) {
      loading_ = next.get();
      return;
    }
  }
}

void GtkApp::reload(const std::shared_ptr<GtkWindowImpl>& window) {
  if (loading_ == window.get()) loading_ = nullptr;
  queue_load(window);
}

WebKitWebView* GtkApp::overlay_peer(const GtkWindowImpl& except) {
  for (const auto& w : windows_) {
    if (w.get() != &except && w->overlay_page() && w->view() && !w->page_lost()) return w->view();
  }
  return nullptr;
}

void GtkApp::page_lost() {
  // Every page of the process that ended hears of it in one pass: they are
  // made again after it, so none of them is made in the process that is gone.
  if (remake_source_ != 0) return;
  remake_source_ = g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* app = static_cast<GtkApp*>(self);
        app->remake_source_ = 0;
        for (auto& w : app->windows())
          std::static_pointer_cast<GtkWindowImpl>(w)->remake_lost_page();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool GtkApp::page_may_be_released(const std::string& label) {
  return !setup_.page_may_be_released || setup_.page_may_be_released(label);
}

void GtkApp::window_destroyed(GtkWindowImpl& window) {
  std::shared_ptr<GtkWindowImpl> keep;
  {
    std::lock_guard lock(registry_mutex_);
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const auto& w) { return w.get() == &window; });
    if (it != windows_.end()) {
      keep = *it;
      windows_.erase(it);
    }
  }
  if (loading_ == &window) load_finished(window);
  WindowEvent event{WindowEvent::Kind::Destroyed, window.label()};
  window_event(event);
}

void GtkApp::window_event(WindowEvent& event) {
  if (setup_.on_window_event) setup_.on_window_event(*this, event);
}

PhysicalPosition GtkApp::origin() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  if (!primary) return {};
  GdkRectangle g;
  gdk_monitor_get_geometry(primary, &g);
  const int s = gdk_monitor_get_scale_factor(primary);
  return {g.x * s, g.y * s};
}

GdkDisplay* GtkApp::monitor_display() const {
  return layer_display_ != nullptr ? layer_display_ : gdk_display_get_default();
}

GdkMonitor* GtkApp::primary_monitor_of_display() const {
  GdkDisplay* x11 = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(x11);
  if (layer_display_ != nullptr) {
    // The Wayland backend knows no primary: it is the output under
    // XWayland's primary monitor, whose pixels are the compositor's logical
    // ones.
    if (primary != nullptr) {
      GdkRectangle g;
      gdk_monitor_get_geometry(primary, &g);
      primary = gdk_display_get_monitor_at_point(layer_display_, g.x, g.y);
    } else if (gdk_display_get_n_monitors(layer_display_) > 0) {
      primary = gdk_display_get_monitor(layer_display_, 0);
    }
    return primary;
  }
  if (!primary && gdk_display_get_n_monitors(x11) > 0) primary = gdk_display_get_monitor(x11, 0);
  return primary;
}

PhysicalPosition GtkApp::monitor_origin() const {
  GdkMonitor* primary = primary_monitor_of_display();
  if (!primary) return {};
  GdkRectangle g;
  gdk_monitor_get_geometry(primary, &g);
  const int s = gdk_monitor_get_scale_factor(primary);
  return {g.x * s, g.y * s};
}

namespace {

Monitor to_monitor(GdkMonitor* m, PhysicalPosition origin, int index) {
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  const int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  Monitor out;
  out.name = model ? model : "monitor-" + std::to_string(index);
  out.x = g.x * s - origin.x;
  out.y = g.y * s - origin.y;
  out.width = static_cast<uint32_t>(std::max(0, g.width * s));
  out.height = static_cast<uint32_t>(std::max(0, g.height * s));
  out.scale = s;
  return out;
}

}  // namespace

Result<std::vector<Monitor>> GtkApp::monitors() {
  return call_on_main([this]() -> Result<std::vector<Monitor>> {
    GdkDisplay* display = monitor_display();
    const PhysicalPosition o = monitor_origin();
    std::vector<Monitor> out;
    const int n = gdk_display_get_n_monitors(display);
    out.reserve(static_cast<std::size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i)
      out.push_back(to_monitor(gdk_display_get_monitor(display, i), o, i));
    return out;
  });
}

Result<std::optional<Monitor>> GtkApp::primary_monitor() {
  return call_on_main([this]() -> Result<std::optional<Monitor>> {
    GdkDisplay* display = monitor_display();
    GdkMonitor* primary = layer_display_ != nullptr ? primary_monitor_of_display()
                                                    : gdk_display_get_primary_monitor(display);
    if (!primary) return std::optional<Monitor>();
    const int n = gdk_display_get_n_monitors(display);
    int index = 0;
    for (int i = 0; i < n; ++i) {
      if (gdk_display_get_monitor(display, i) == primary) index = i;
    }
    return std::optional<Monitor>(to_monitor(primary, monitor_origin(), index));
  });
}

bool GtkApp::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Status GtkApp::run_on_main_thread(Task task) {
  return main_queue_.run(std::move(task), is_main_thread());
}

void GtkApp::drain() {
  main_queue_.drain([this](const PageEvent& event) { deliver_all(event); });
}

Status GtkApp::emit(const std::string& event, const std::string& payload_json) {
  return queue_event(event, payload_json, false);
}

Status GtkApp::emit_to_shown(const std::string& event, const std::string& payload_json) {
  if (!any_shown_.load(std::memory_order_acquire)) return {};
  return queue_event(event, payload_json, true);
}

void GtkApp::window_shown_changed(bool shown) {
  // The window that was just hidden may not be in the registry yet or any
  // more: it counts by what it says, every other window by its state.
  bool any = shown;
  for (std::size_t i = 0; !any && i < windows_.size(); ++i) any = windows_[i]->shown();
  any_shown_.store(any, std::memory_order_release);
  std::lock_guard lock(shown_listener_mutex_);
  if (shown_listener_) shown_listener_();
}

bool GtkApp::any_window_shown() const { return any_shown_.load(std::memory_order_acquire); }

void GtkApp::set_shown_listener(std::function<void()> listener) {
  std::lock_guard lock(shown_listener_mutex_);
  shown_listener_ = std::move(listener);
}

Status GtkApp::queue_event(const std::string& event, const std::string& payload_json,
                           bool shown_only) {
  return main_queue_.emit(event, payload_json, shown_only, is_main_thread(),
                          [this](const PageEvent& e) { deliver_all(e); });
}

Status GtkApp::emit_to(const std::string& label, const std::string& event,
                       const std::string& payload_json) {
  if (Status named = check_event_name(event); !named) return named;
  const std::string payload = payload_json.empty() ? "null" : payload_json;
  std::string script = dispatch_script(event, payload);
  return call_on_main([this, &label, &event, &payload, &script]() -> Status {
    auto target = find(label);
    if (!target) return fail("no window labelled " + label);
    target->deliver(event, payload, script);
    return {};
  });
}

void GtkApp::deliver_all(const PageEvent& event) {
  const std::string script = dispatch_script(event.name, event.payload_json);
  // The registry is only changed on this thread, so it can be walked unlocked here.
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (!event.shown_only || windows_[i]->shown()) {
      windows_[i]->deliver(event.name, event.payload_json, script);
    }
  }
}

void GtkApp::exit(int code) {
  Status s = run_on_main_thread([this, code] {
    exit_code_ = code;
    quit_requested_ = true;
    if (loop_running_) gtk_main_quit();
  });
  if (!s) {
    // The loop is gone already: end the process as asked.
    std::_Exit(code);
  }
}

Status GtkApp::build_tray(const TrayConfig& config) {
  return call_on_main([this, config]() -> Status {
    if (indicator_) return Status::fail("the tray is already built");
    tray_ = config;
    // AppIndicator shows its title as the tooltip; the icon is the themed
    // application icon when one is installed.
    AppIndicator* indicator =
        app_indicator_new("velix", "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return Status::fail("could not create the tray indicator");
    // The tray protocol passes icons by name or file, so the compiled-in logo is
    // written to the cache once; without it the tray has no icon of its own.
    if (std::optional<std::string> icon = tray_icon_path()) {
      app_indicator_set_icon_full(indicator, icon->c_str(), "Velix");
    }
    app_indicator_set_title(indicator, config.tooltip.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : tray_.items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      g_object_set_data_full(G_OBJECT(entry), "velix-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer self) {
                         auto* app = static_cast<GtkApp*>(self);
                         const char* id =
                             static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "velix-id"));
                         if (app->tray_.on_menu_item && id) app->tray_.on_menu_item(id);
                       }),
                       this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // StatusNotifierItem has no double click; its primary activation besides
    // the menu is SecondaryActivate (a middle click), which AppIndicator routes
    // to this widget.
    GtkWidget* activate = gtk_menu_item_new();
    g_object_ref_sink(activate);
    gtk_widget_show(activate);
    g_signal_connect(activate, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                       auto* app = static_cast<GtkApp*>(self);
                       if (app->tray_.on_activate) app->tray_.on_activate();
                     }),
                     this);
    app_indicator_set_secondary_activate_target(indicator, activate);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = indicator;
    return {};
  });
}

void GtkApp::handle_page_request(GtkWindowImpl& sender, JSCValue* message,
                                 WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "request must be a JSON text");
    return;
  }
  char* text = jsc_value_to_string(message);
  const std::string request = text;
  g_free(text);
  JSCContext* js = jsc_value_get_context(message);
  // Held until the answer, which may come from a command long after this returns.
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  router_->handle(sender.label(), request, [reply, js](Result<std::string> answer) {
    if (answer) {
      JSCValue* value = jsc_value_new_string(js, answer->c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });
}

namespace {

// The product logo, compiled in like the pages.
GdkPixbuf* load_logo() {
  auto logo = load_asset("/logo.png");
  if (!logo || logo->path != "/logo.png") return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(logo->bytes.data()),
                              logo->bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

void install_default_icon() {
  if (GdkPixbuf* logo = load_logo()) {
    gtk_window_set_default_icon(logo);
    g_object_unref(logo);
  }
}

std::optional<std::string> tray_icon_path() {
  auto logo = load_asset("/logo.png");
  if (!logo || logo->path != "/logo.png") return std::nullopt;
  gchar* dir = g_build_filename(g_get_user_cache_dir(), "velix", nullptr);
  gchar* file = g_build_filename(dir, "velix-tray.png", nullptr);
  std::optional<std::string> path;
  if (g_mkdir_with_parents(dir, 0700) == 0 &&
      g_file_set_contents(file, logo->bytes.data(), static_cast<gssize>(logo->bytes.size()),
                          nullptr)) {
    path = file;
  }
  g_free(file);
  g_free(dir);
  return path;
}

int run_app(const AppSetup& setup) {
  // Every overlay rule needs X11 (input shape, stacking, pointer queries); on
  // GDK's Wayland backend they would all fail at once.
  gdk_set_allowed_backends("x11");
  {
    const GlOff gl_off;  // for this process only: ends before any web process starts
    if (!gtk_init_check(nullptr, nullptr)) {
      throw std::runtime_error("running the application failed: cannot open the display");
    }
  }
  install_default_icon();
  // Background threads keep a reference to the application until the process
  // ends, so it is never freed.
  auto* app = new GtkApp(setup);
  if (Status s = app->init(); !s)
    throw std::runtime_error("running the application failed: " + s.error());
  return app->run();
}

}  // namespace velix::shell::gtk
