/*
 * Runs one GTK window with a WebKit page in it, as a plain window, an X popup or a layer surface,
 * and links that page to the host. build() makes the window and build_view() the page; the page
 * can be dropped and built again while the window stays. Requests arrive by script message and go
 * to app_, events leave through deliver(), and a transparent page's pixels pass from take_frame()
 * into picture_, which on_draw_frame() paints. The public operations are lambdas run on the main
 * thread, where window_, view_ and the other state are used. Once GTK destroys the window, window_
 * and view_ are null.
 */
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "shell/frame_blit.h"
#include "shell/gtk/gtk_internal.h"
#include "shell/gtk/layer_surface.h"
#include "shell/page_messages.h"
// After the shell's headers: Xlib's macros clash with them.
#include "platform/x11.h"

namespace velix::shell::gtk {

namespace x11 = platform::x11;

namespace {

// The closing slash matters: start_load and on_decide_policy both compare by prefix, and without
// it a longer host name that begins with the same letters would match too.
constexpr const char* kOrigin = "velix://localhost/";

Display* xdisplay() { return x11::display(); }

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

}  // namespace

// Only stores its arguments; no GTK object exists before build(). The object must be owned by a
// shared_ptr, since the signal handlers call shared_from_this() on the raw pointer they are given.
GtkWindowImpl::GtkWindowImpl(GtkApp& app, WindowConfig config)
    : app_(app), config_(std::move(config)) {}

GtkWindowImpl::~GtkWindowImpl() = default;

// Works in the order GTK needs: kind of window and screen first, then hints and visual, then the
// page, and realizing last, because screen and visual can't be chosen for a window that is already
// realized.
Status GtkWindowImpl::build(WebKitWebContext* context) {
  const bool popup = config_.popup;
  // Decided once for the life of the window; nearly every operation below branches on it. A popup
  // that is opaque, or one without a layer display, stays an X override-redirect window.
  layer_ = popup && config_.transparent && app_.layer_display() != nullptr;
  // GTK_WINDOW_POPUP means override-redirect, which window managers leave alone. A layer surface
  // starts from an ordinary toplevel, which is handed to layer::init_overlay further down.
  window_ = gtk_window_new(popup && !layer_ ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  if (layer_) gtk_window_set_screen(w, gdk_display_get_default_screen(app_.layer_display()));
  if (!config_.title.empty()) gtk_window_set_title(w, config_.title.c_str());
  // The role names the window to tools that inspect the X server.
  gtk_window_set_role(w, config_.label.c_str());
  gtk_window_set_default_size(w, static_cast<int>(std::lround(config_.width)),
                              static_cast<int>(std::lround(config_.height)));
  if (popup) {
    // The default size is only a starting wish. The size request is a floor that GTK's layout
    // keeps, so the popup doesn't shrink to what its content asks for; set_size has to move this
    // floor along.
    gtk_widget_set_size_request(window_, static_cast<int>(std::lround(config_.width)),
                                static_cast<int>(std::lround(config_.height)));
  }
  // One bound is enough: a missing one becomes 1, so a min_width of 400 alone gives a minimum of
  // 400 by 1.
  if (config_.min_width || config_.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(config_.min_width.value_or(1)));
    hints.min_height = static_cast<int>(std::lround(config_.min_height.value_or(1)));
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(w, config_.decorations);
  gtk_window_set_resizable(w, config_.resizable);
  gtk_window_set_skip_taskbar_hint(w, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, config_.skip_taskbar);
  gtk_window_set_accept_focus(w, config_.focus);
  gtk_window_set_focus_on_map(w, config_.focus);
  // Kept for popups too, though keep-above is a request to the window manager and so means nothing
  // to an override-redirect window. on_map and main_show read this field and raise the popup
  // themselves.
  always_on_top_ = config_.always_on_top;
  if (!popup) gtk_window_set_keep_above(w, config_.always_on_top);
  // Both coordinates are needed; a lone x or y is ignored and placement is left to the system.
  if (config_.x && config_.y)
    gtk_window_move(w, static_cast<int>(*config_.x), static_cast<int>(*config_.y));

  if (config_.transparent) {
    // The visual must be chosen before the window is realized.
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_));
    // Null when the screen has no visual with an alpha channel; the window then keeps its default
    // visual.
    if (rgba) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw_frame), this);
  }

  // Kept because build_view runs again whenever the page is remade, long after build() has
  // returned.
  context_ = context;
  build_view();

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  // Connected to run after GTK's own handling, so that gtk_widget_get_visible in the handler gives
  // the new state.
  g_signal_connect_after(window_, "show", G_CALLBACK(on_shown_changed), this);
  g_signal_connect_after(window_, "hide", G_CALLBACK(on_shown_changed), this);
  if (layer_) {
    layer::init_overlay(w, app_.layer_display());
    // Lives until the return, so that it spans the realize below; main_show and hide hold the same
    // scope around their GTK calls.
    layer::DefaultDisplayScope scope(app_.layer_display());
    gtk_widget_realize(window_);
    return {};
  }
  // Realized at once, so the X window exists for queries while it is hidden.
  gtk_widget_realize(window_);
  // A window that starts hidden counts as hidden from now.
  if (!config_.visible) arm_release_timer();
  return {};
}

// Makes a fresh web view with its script channel and settings and puts it into the window, but
// loads nothing: that is start_load's work. Called from build(), remake_lost_page() and
// main_show(), each time with no view in place, as view_ is simply overwritten.
void GtkWindowImpl::build_view() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Dumping the label as JSON gives a quoted and escaped literal that is also valid JavaScript, so
  // a label containing a quote or a backslash can't end the string early in the script below.
  const std::string label_json = Json(config_.label).dump();
  // A transparent window's page hands its frames to the host, which puts them
  // on the window (see take_frame).
  const std::string present = config_.transparent
                                  ? ", present: ((frames) => (frame) => frames.postMessage(frame))"
                                    "(window.webkit.messageHandlers.velixFrame)"
                                  : "";
  // The message handlers are looked up once and held in closures, so page code that later replaces
  // window.webkit doesn't change where requests and frames go. The object is frozen and the
  // property can't be redefined, which keeps label and functions fixed for the life of the
  // document.
  const std::string bootstrap =
      "(() => { const channel = window.webkit.messageHandlers.velix;"
      " Object.defineProperty(globalThis, '__VELIX_HOST__', { value: Object.freeze({ label: " +
      label_json + ", request: (message) => channel.postMessage(message)" + present +
      " }), writable: false, configurable: false }); })();";
  // Injected at document start, so the host object exists before the page's first script runs.
  // Frames nested in the page don't get it.
  WebKitUserScript* script =
      webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // With this kind of handler postMessage returns a promise in the page, which settles when the
  // host answers through the reply object passed to on_script_message.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velix", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::velix",
                   G_CALLBACK(on_script_message), this);
  if (config_.transparent) {
    // Registered without a reply: the page gets no answer to a frame, not even when it is refused.
    webkit_user_content_manager_register_script_message_handler(content, "velixFrame");
    g_signal_connect(content, "script-message-received::velixFrame", G_CALLBACK(on_frame_message),
                     this);
  }

  WebKitSettings* settings = webkit_settings_new();
  // The desktop tests read the pages' console from standard output.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // Pages draw without WebKit's compositing path, which presents the whole
  // window for every frame: a full-screen overlay whose trail changes a small
  // box would cost the web process and the X server close to two cores, and
  // on machines without a GPU that path stops delivering frames. A transparent
  // page's own picture is put on its window by the host (see take_frame).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Every overlay page runs in the web process of the overlay pages already
  // there: one process for all monitors, each page still with its own state.
  WebKitWebView* peer = overlay_page() ? app_.overlay_peer(*this) : nullptr;
  // A related view shares the web process of its peer and takes the web context from it, which is
  // why web-context is passed only in the other case. Both are construct-only properties, so the
  // choice can't be made later.
  view_ = peer ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", peer,
                                              "user-content-manager", content, "settings", settings,
                                              nullptr))
               : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                              "user-content-manager", content, "settings", settings,
                                              nullptr));
  // The view holds its own references to the settings and the content manager, so the local ones
  // are given back here.
  g_object_unref(settings);
  g_object_unref(content);
  if (config_.transparent) {
    // Without a clear background WebKit would fill the view with opaque white.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_view_message), this);
  // The container takes over the new view's floating reference. view_ is therefore a borrowed
  // pointer, and it has to be cleared wherever the widget is destroyed.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
}

// Takes the page away but leaves the window, and puts back everything that belongs to one page so
// that build_view can start anew. Callers that want to return to the same place must read the
// view's address into resume_uri_ first. Does nothing without a view.
void GtkWindowImpl::drop_view() {
  if (!view_) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  // Handlers go before the widget does, so that nothing emitted during the teardown reaches this
  // object as if the page were still in use. Matching by data works because every handler in
  // build_view was connected with this.
  g_signal_handlers_disconnect_by_data(content, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(GTK_WIDGET(view_));
  view_ = nullptr;
  // Left set, it would make start_load refuse the next view, which would then stay blank.
  load_started_ = false;
  load_finished_ = false;
  held_ = HeldEvents{};
  // The next page has to announce itself again in on_view_message; until then its events go out as
  // scripts.
  events_by_message_ = false;
  // The next page starts on a clear window.
  if (picture_.tiles_held() > 0) {
    // With a size of 0 by 0 the next frame finds a different size in put_frame and starts a new
    // picture.
    picture_.reset(0, 0);
    if (window_) gtk_widget_queue_draw(window_);
  }
}

// Only marks the page as lost and tells the app. The view is replaced in remake_lost_page, not
// here, where the view is still in the middle of emitting this signal.
void GtkWindowImpl::on_web_process_terminated(WebKitWebView*,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "exceeded its memory limit"
                        : "was ended";
  g_printerr("[shell] %s: the page's web process %s; the page is made again\n", w->label().c_str(),
             why);
  w->page_lost_ = true;
  w->app_.page_lost();
}

// Replaces a page whose web process ended. The flag is cleared first, so a second call does
// nothing, and a window destroyed or a page released in the meantime is left alone: main_show
// builds a released page when it is needed.
void GtkWindowImpl::remake_lost_page() {
  if (!page_lost_) return;
  page_lost_ = false;
  if (!window_ || !view_) return;
  const char* uri = webkit_web_view_get_uri(view_);
  // An empty address is fine: start_load then falls back to the configured one.
  resume_uri_ = uri ? uri : "";
  drop_view();
  build_view();
  app_.reload(shared_from_this());
}

// Starts the countdown to releasing a hidden page. Without a configured delay, with a timer
// already running or with no page, nothing happens; a second call therefore doesn't prolong the
// first countdown.
void GtkWindowImpl::arm_release_timer() {
  if (!config_.release_page_after_hidden_ms || release_timer_ != 0 || !view_) return;
  release_timer_ = g_timeout_add(*config_.release_page_after_hidden_ms, on_release_timer, this);
}

// The id must be 0 whenever no timer exists, since g_source_remove complains about an id that is
// gone. That is why on_release_timer clears it before each return that ends the timer.
void GtkWindowImpl::cancel_release_timer() {
  if (release_timer_ == 0) return;
  g_source_remove(release_timer_);
  release_timer_ = 0;
}

// Releases the page of a window that has stayed hidden. The address is saved before drop_view,
// because the view holds it, and main_show later builds the page again.
gboolean GtkWindowImpl::on_release_timer(gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (!w->window_ || !w->view_ || w->shown()) {
    w->release_timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  // Not now means asking again after the same interval, with the timer id still valid. With a
  // delay of 60000 ms and one refusal, the page goes after 120000 ms at the earliest.
  if (!w->app_.page_may_be_released(w->label())) return G_SOURCE_CONTINUE;
  w->release_timer_ = 0;
  const char* uri = webkit_web_view_get_uri(w->view_);
  w->resume_uri_ = uri ? uri : "";
  w->drop_view();
  // Gives free heap pages of the host process back to the system, which glibc would otherwise keep
  // for later allocations. The web process has its own memory and isn't touched by this.
  malloc_trim(0);
  g_printerr("[shell] %s: hidden, its page is released until it is shown\n", w->label().c_str());
  return G_SOURCE_REMOVE;
}

// Loads the page at most once per view and returns true only for the call that did it. A new view
// allows it again, because drop_view clears load_started_.
bool GtkWindowImpl::start_load() {
  if (!view_ || load_started_) return false;
  load_started_ = true;
  // A page released while hidden comes back where it was (its fragment holds
  // what the page keeps of itself); only the program's own pages are loaded.
  std::string uri = std::exchange(resume_uri_, {});
  // An empty address also ends up here, as it lacks the prefix. With no configured url the result
  // is kOrigin followed by index.html.
  if (!uri.starts_with(kOrigin)) {
    std::string path = config_.url.empty() ? "/index.html" : config_.url;
    // kOrigin already ends in a slash, so one leading slash is taken off. front() needs a
    // character, and the path has one: an empty url was replaced on the line above.
    if (path.front() == '/') path.erase(0, 1);
    uri = std::string(kOrigin) + path;
  }
  webkit_web_view_load_uri(view_, uri.c_str());
  return true;
}

// --- signals --------------------------------------------------------------

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  (void)static_cast<GtkWindowImpl*>(self)->main_request_close();
  return TRUE;  // the close path above destroys the window when nobody refused
}

// Runs when the GTK window goes, whoever asked for it. The view dies with its container, so both
// pointers are cleared before the app is told; the timer is stopped because it holds a raw pointer
// to this object.
void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  // window_destroyed may drop the last other owner; this reference keeps the object alive until
  // the handler returns.
  auto keep = w->shared_from_this();
  w->cancel_release_timer();
  w->window_ = nullptr;
  w->view_ = nullptr;
  w->held_.clear();
  w->app_.window_destroyed(*w);
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  WindowEvent event{WindowEvent::Kind::Focused, w->label()};
  w->app_.window_event(event);
  // FALSE lets GTK's own focus handling run after this.
  return FALSE;
}

// Keeps the release timer in step with visibility: each hide starts it and each show stops it. It
// also runs for the hides and shows that on_composited_changed makes.
void GtkWindowImpl::on_shown_changed(GtkWidget* widget, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const bool visible = gtk_widget_get_visible(widget);
  if (visible) {
    w->cancel_release_timer();
  } else {
    w->arm_release_timer();
  }
  w->app_.window_shown_changed(visible);
}

// WebKit's own presentation lays each changed rectangle over the picture it
// already holds, so on a transparent window a pixel that turns transparent
// would keep what an earlier frame put there. The page of a transparent window
// therefore keeps its canvas out of the web view and hands the host each
// changed rectangle; the window shows the host's copy, which that rectangle
// replaces whole.
gboolean GtkWindowImpl::on_draw_frame(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  const TiledPicture& picture = w->picture_;
  cairo_save(cr);
  // SOURCE replaces what is there, alpha included. Painting a fully clear colour with the usual
  // OVER would change nothing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  // Only the held tiles under what is redrawn; the rest of the picture is clear.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const int scale = gtk_widget_get_scale_factor(widget);
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  constexpr int kTile = TiledPicture::kTile;
  // The clip is in logical units and tiles are in device pixels. If kTile were 256, a clip from x
  // 300 to 500 at scale 2 would cover device pixels 600 to 1000 and so columns 2 to 3. The lower
  // bound is held at 0 and the upper at the last column; a picture with no columns gives an upper
  // bound of -1 and the loops don't run.
  const int first_column = std::max(0, static_cast<int>(std::floor(x1 * scale)) / kTile);
  const int first_row = std::max(0, static_cast<int>(std::floor(y1 * scale)) / kTile);
  const int last_column =
      std::min(picture.columns() - 1, static_cast<int>(std::ceil(x2 * scale)) / kTile);
  const int last_row =
      std::min(picture.rows() - 1, static_cast<int>(std::ceil(y2 * scale)) / kTile);
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      const uint32_t* tile = picture.tile(column, row);
      if (tile == nullptr) continue;
      // Read only: cairo reads a source surface's pixels and writes none.
      cairo_surface_t* surface = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(tile)), CAIRO_FORMAT_ARGB32, kTile,
          kTile, kTile * 4);
      // Maps one pixel of the tile to one device pixel; without it the tile would be drawn scale
      // times too large. The offset is in logical units for the same reason: with a tile of 256,
      // column 3 at scale 2 starts at 384.
      cairo_surface_set_device_scale(surface, scale, scale);
      cairo_set_source_surface(cr, surface, static_cast<double>(column * kTile) / scale,
                               static_cast<double>(row * kTile) / scale);
      cairo_paint(cr);
      // Frees only the wrapper. The pixels belong to the picture, so the surface must not outlive
      // this pass, in which the tile stays unchanged.
      cairo_surface_destroy(surface);
    }
  }
  cairo_restore(cr);
  return TRUE;  // the web view shows nothing of its own here
}

// Takes one changed rectangle from the page. A message can still arrive after the window is gone,
// hence the check before anything is read.
void GtkWindowImpl::on_frame_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                     gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (!w->alive()) return;
  if (Status s = w->take_frame(webkit_javascript_result_get_js_value(result)); !s) {
    w->refused_frame(s.error());
  }
}

// Prints the first refusal and only counts the others, since a page that sends bad frames would
// otherwise write a line for each one. The count isn't reset when the page is remade.
void GtkWindowImpl::refused_frame(const std::string& why) {
  if (refused_frames_++ == 0) {
    g_printerr("[shell] %s: a frame was refused: %s\n", label().c_str(), why.c_str());
  }
}

namespace {

// A whole number the page sent as a frame's coordinate or size.
std::optional<int> frame_int(JSCValue* frame, const char* name) {
  JSCValue* v = jsc_value_object_get_property(frame, name);
  std::optional<int> out;
  // A missing property comes back as undefined, which isn't a number, so the result is empty and
  // take_frame refuses the frame.
  if (jsc_value_is_number(v)) {
    const double d = jsc_value_to_double(v);
    // The range is checked before the cast, as converting a double that doesn't fit an int is
    // undefined. 12.0 passes, 12.5 and NaN don't. The bound of 1e9 also leaves room for sums: x
    // plus width reaches at most 2e9, below the largest 32-bit int of 2147483647.
    if (std::isfinite(d) && d == std::floor(d) && d >= -1e9 && d <= 1e9) {
      out = static_cast<int>(d);
    }
  }
  g_object_unref(v);
  return out;
}

}  // namespace

// Turns the page's object into a rectangle and bytes and passes them to put_frame. Only the form
// is checked here: a negative x or a width of 0 gets through to picture_.put.
Status GtkWindowImpl::take_frame(JSCValue* frame) {
  if (!window_ || !jsc_value_is_object(frame)) return fail("a frame must be an object");
  const auto x = frame_int(frame, "x");
  const auto y = frame_int(frame, "y");
  const auto width = frame_int(frame, "width");
  const auto height = frame_int(frame, "height");
  if (!x || !y || !width || !height) return fail("a frame's rectangle must be whole numbers");
  JSCValue* pixels = jsc_value_object_get_property(frame, "pixels");
  std::optional<std::vector<uint8_t>> bytes;
  if (jsc_value_is_string(pixels)) {
    // As bytes: the text holds NUL characters wherever a canvas is clear.
    GBytes* text = jsc_value_to_string_as_bytes(pixels);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(text, &size));
    bytes = bytes_from_user_defined({data, size});
    // The decoded bytes are in a vector of their own by now; data points into this text and is
    // invalid from here on.
    g_bytes_unref(text);
  }
  g_object_unref(pixels);
  if (!bytes) return fail("a frame's pixels must be text of bytes");
  return put_frame(FrameRect{*x, *y, *width, *height}, *bytes);
}

uint64_t GtkWindowImpl::page_id() const { return view_ ? webkit_web_view_get_page_id(view_) : 0; }

// Copies one rectangle into the picture and asks for a redraw of just that area; the painting
// itself happens later, in on_draw_frame. A rectangle the picture refuses returns before any
// redraw is queued.
Status GtkWindowImpl::put_frame(FrameRect rect, std::span<const uint8_t> rgba) {
  if (!window_ || !config_.transparent) return fail("this window takes no frames");

  // The picture has the window's size in device pixels; a new size starts a
  // new, transparent picture, which the page fills as its canvas follows.
  const int scale = gtk_widget_get_scale_factor(window_);
  // GTK allocates in logical units: a width of 1920 at scale 2 makes a picture 3840 pixels wide.
  const int device_width = gtk_widget_get_allocated_width(window_) * scale;
  const int device_height = gtk_widget_get_allocated_height(window_) * scale;
  if (picture_.width() != device_width || picture_.height() != device_height) {
    picture_.reset(device_width, device_height);
  }
  if (Status s = picture_.put(rect, rgba); !s) return s;
  // Logical units, widened to whole ones.
  const int lx = rect.x / scale;
  const int ly = rect.y / scale;
  // The left edge rounds down and the right edge up. With x 5, width 4 and scale 2, lx is 2 and
  // the right edge (5 + 4 + 1) / 2 = 5, so three units are redrawn: device pixels 4 to 10, which
  // cover 5 to 9.
  gtk_widget_queue_draw_area(window_, lx, ly, (rect.x + rect.width + scale - 1) / scale - lx,
                             (rect.y + rect.height + scale - 1) / scale - ly);
  return {};
}

gboolean GtkWindowImpl::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  // The input shape does not survive an unmap on every server; set it again.
  (void)w->apply_input_shape();
  // A window manager doesn't restack an override-redirect window, so it has to be put on top each
  // time it is mapped.
  if (w->config_.popup && w->always_on_top_) gdk_window_raise(gtk_widget_get_window(w->window_));
  return FALSE;
}

// Follows a load through held_, which keeps events back while no document is ready for them, and
// reports the first finished load of each view to the app.
void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      w->held_.load_started();
      break;
    case WEBKIT_LOAD_COMMITTED:
      // From the commit on, scripts run in the new document; sent earlier, they would have reached
      // the one being replaced. They are evaluated in the order commit() returns them.
      for (const auto& script : w->held_.commit()) w->evaluate(script);
      break;
    case WEBKIT_LOAD_FINISHED:
      // load_finished_ belongs to the view, so another load in the same view isn't reported again;
      // only drop_view clears it.
      if (!w->load_finished_) {
        w->load_finished_ = true;
        w->app_.load_finished(*w);
      }
      break;
    default:
      break;
  }
}

namespace {

void open_external(const char* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    g_printerr("[shell] could not open %s: %s\n", uri, error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
}

}  // namespace

// Decides where the page may go. Responses are left to WebKit by returning FALSE, and this must
// come first because a response decision isn't a navigation decision and the cast below would be
// wrong for it. Every other path settles the decision itself and returns TRUE.
gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with target "_blank": web and mail addresses go to the system's
    // handler, nothing opens inside the program.
    if (is_external_link(address) && webkit_navigation_action_is_user_gesture(action)) {
      open_external(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // substr shortens its count for an address shorter than kOrigin, so such an address simply
  // compares unequal. Any address besides these two kinds is ignored and the page stays where it
  // is.
  if (address.substr(0, std::char_traits<char>::length(kOrigin)) == kOrigin ||
      address == "about:blank") {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Null tells WebKit that no new window is made, so window.open yields nothing in the page.
GtkWidget* GtkWindowImpl::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// Passes a page's request to the app together with the reply object that answers it. FALSE leaves
// a message for a destroyed window unhandled; TRUE tells WebKit that the host takes care of the
// reply.
gboolean GtkWindowImpl::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (!w->alive()) return FALSE;
  // A request may close the very window it came from, so the object is kept until the call
  // returns.
  auto keep = w->shared_from_this();
  w->app_.handle_page_request(*w, value, reply);
  return TRUE;
}

// --- events to the page ---------------------------------------------------

void GtkWindowImpl::deliver(const std::string& event, const std::string& payload_json,
                            const std::string& script) {
  // The view is tested first, so an event for a released page is dropped and not stored. When
  // offer() returns false the event isn't sent now; on_load_changed evaluates the scripts that
  // held_ kept.
  if (!view_ || !held_.offer(script)) return;
  // Scripts work with every page. The message route is used only after the page has said that it
  // listens, or the event would reach nobody.
  if (!events_by_message_) {
    evaluate(script);
    return;
  }
  // No reply is asked for: the event is all there is to it.
  webkit_web_view_send_message_to_page(
      view_,
      webkit_user_message_new(kPageEventMessage,
                              g_variant_new("(ss)", event.c_str(), payload_json.c_str())),
      nullptr, nullptr, nullptr);
}

// Needs a view, which callers have checked or are being called from. The length is passed, so the
// script needs no terminating NUL, and with no callback its result and errors are discarded.
void GtkWindowImpl::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The web process sends this message when it is ready to take events as messages; from then on
// deliver() uses that route. Messages of another name return FALSE, which leaves them unhandled.
gboolean GtkWindowImpl::on_view_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPageEventsReadyMessage) != 0) {
    return FALSE;
  }
  auto* w = static_cast<GtkWindowImpl*>(self);
  if (!w->events_by_message_) {
    g_printerr("[shell] %s: events go to the page as messages\n", w->label().c_str());
  }
  w->events_by_message_ = true;
  return TRUE;
}

// Tells what GTK was last asked for, not what is on the screen: an iconified window still counts
// as shown. is_visible asks the X server instead.
bool GtkWindowImpl::shown() const { return window_ && gtk_widget_get_visible(window_); }

// --- compositing ------------------------------------------------------------

void GtkWindowImpl::on_composited_changed(bool composited) {
  // A Wayland compositor composites by nature; this is the X screen's news.
  if (!window_ || !config_.popup || !config_.transparent || layer_) return;
  // The hide below goes straight to GTK and leaves want_shown_ set, so the window comes back with
  // the compositor, unless hide() was called in between.
  if (composited && want_shown_) {
    gtk_widget_show(window_);
    (void)apply_input_shape();
  } else if (!composited && gtk_widget_get_mapped(window_)) {
    // Without a compositor the transparent window would paint its monitor black.
    gtk_widget_hide(window_);
  }
}

// --- operations (main thread) ----------------------------------------------

unsigned long GtkWindowImpl::xid() const {
  if (layer_) return 0;
  GdkWindow* gw = window_ ? gtk_widget_get_window(window_) : nullptr;
  return gw ? gdk_x11_window_get_xid(gw) : 0;
}

// Records the wish, brings back a released page and then maps the window. The wish comes first
// because the call can fail for lack of a compositor, and on_composited_changed needs it to show
// the window later.
Status GtkWindowImpl::main_show() {
  want_shown_ = true;
  if (!view_) {
    // Its page was released while the window was hidden.
    build_view();
    app_.reload(shared_from_this());
  }
  if (layer_) {
    layer::DefaultDisplayScope scope(app_.layer_display());
    gtk_widget_show(window_);
    (void)apply_input_shape();
    gdk_display_flush(app_.layer_display());
    return {};
  }
  // The caller gets a failure although want_shown_ stays true; the showing is then left to
  // on_composited_changed.
  if (config_.popup && config_.transparent &&
      !gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    return fail("the screen has no compositing manager; the window is shown once one runs");
  }
  gtk_widget_show(window_);
  if (config_.popup) {
    // GTK still counts a window that another client unmapped as shown, so
    // gtk_widget_show does nothing for it: map it again directly.
    x11::ErrorTrap trap;
    XWindowAttributes a;
    // A result of 0 means the window couldn't be queried, in which case a isn't filled in and must
    // not be read.
    if (XGetWindowAttributes(xdisplay(), xid(), &a) && a.map_state == IsUnmapped) {
      XMapWindow(xdisplay(), xid());
    }
  }
  (void)apply_input_shape();
  if (config_.popup && always_on_top_) gdk_window_raise(gtk_widget_get_window(window_));
  gdk_display_flush(gdk_display_get_default());
  return {};
}

// Announces the close and then destroys the window unless a listener set prevent_close in the
// event. A refusal still returns success; the Status doesn't tell whether the window closed.
Status GtkWindowImpl::main_request_close() {
  auto keep = shared_from_this();
  WindowEvent event{WindowEvent::Kind::CloseRequested, config_.label};
  app_.window_event(event);
  // window_ is tested again because a listener may already have destroyed the window while it
  // handled the event.
  if (!event.prevent_close && window_) gtk_widget_destroy(window_);
  return {};
}

// Applies ignore_cursor_ to the window. With an empty input region no point of the window takes
// the pointer, so clicks go to whatever lies beneath.
Status GtkWindowImpl::apply_input_shape() {
  if (!window_) return fail("window " + config_.label + " was destroyed");
  if (ignore_cursor_) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
  } else {
    // A null region isn't an empty one: it removes the shape, and the whole window takes input
    // again.
    gtk_widget_input_shape_combine_region(window_, nullptr);
  }
  return {};
}

// Gives the corner of the content, without the window manager's frame, relative to app_.origin().
// With the window at 2120, 80 on the root and an origin of 1920, 0, the answer is 200, 80.
Result<PhysicalPosition> GtkWindowImpl::inner_position() {
  if (layer_) return layer_position_;
  Display* d = xdisplay();
  int x = 0, y = 0;
  ::Window child = 0;
  x11::ErrorTrap trap;
  // For a window that is gone the server answers with an X error, which would end the program
  // under Xlib's default handler. The trap collects it and finish() turns it into a failure.
  XTranslateCoordinates(d, xid(), DefaultRootWindow(d), 0, 0, &x, &y, &child);
  if (trap.finish() != 0) return fail("window " + config_.label + " is gone");
  const PhysicalPosition o = app_.origin();
  return PhysicalPosition{x - o.x, y - o.y};
}

// Measures the topmost ancestor below the root, which under a reparenting window manager is the
// frame with its decorations; inner_size measures the window itself.
Result<PhysicalSize> GtkWindowImpl::outer_size() {
  if (layer_) return layer_size();
  auto g = x11::geometry(x11::top_ancestor(xid()));
  if (!g) return fail("window " + config_.label + " is gone");
  return PhysicalSize{g->width, g->height};
}

// Answers the operations that come as a request with an op code. Liveness is checked once here, as
// all cases use window_ or ask on its behalf; results are JSON, and an empty value stands for
// done.
Result<Json> GtkWindowImpl::backend_window_op(const WindowOpRequest& request) {
  if (!alive()) return fail("window " + config_.label + " was destroyed");
  GtkWindow* w = GTK_WINDOW(window_);
  switch (request.op) {
    case WindowOp::InnerPosition: {
      auto p = inner_position();
      if (!p) return p.failure();
      return position_json(*p);
    }
    case WindowOp::OuterSize: {
      auto s = outer_size();
      if (!s) return s.failure();
      return size_json(*s);
    }
    case WindowOp::IsMaximized:
      return Json(static_cast<bool>(gtk_window_is_maximized(w)));
    case WindowOp::IsFocused:
      return Json(static_cast<bool>(gtk_window_is_active(w)));
    case WindowOp::IsDecorated:
      return Json(static_cast<bool>(gtk_window_get_decorated(w)));
    case WindowOp::IsResizable:
      return Json(static_cast<bool>(gtk_window_get_resizable(w)));
    case WindowOp::Title: {
      const char* title = gtk_window_get_title(w);
      return Json(title ? title : "");
    }
    case WindowOp::CursorPosition: {
      Display* d = xdisplay();
      ::Window root = 0, child = 0;
      int rx = 0, ry = 0, wx = 0, wy = 0;
      unsigned int mask = 0;
      // Returns false when the pointer isn't on this root's screen; the root coordinates would
      // then have no meaning here.
      if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
        return fail("the pointer is on another screen");
      }
      const PhysicalPosition origin = app_.origin();
      return position_json({rx - origin.x, ry - origin.y});
    }
    case WindowOp::ToggleMaximize:
      if (gtk_window_is_maximized(w)) {
        gtk_window_unmaximize(w);
      } else {
        gtk_window_maximize(w);
      }
      return Json();
    case WindowOp::OpenUrl: {
      GError* error = nullptr;
      // Unlike open_external, this hands the error to the caller, so the text has to be copied
      // before the GError is freed.
      if (!g_app_info_launch_default_for_uri(request.url.c_str(), nullptr, &error)) {
        std::string text =
            "could not open " + request.url + ": " + (error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return fail(text);
      }
      return Json();
    }
    default:
      // An operation without a case above ends here and is refused by name, so a new op code fails
      // until it gets a case.
      return fail(std::string("window.") + window_op_name(request.op) +
                  " not allowed by the window's permissions");
  }
}

// --- Window interface: every call runs on the main thread --------------------

Status GtkWindowImpl::show() {
  return on_main([](GtkWindowImpl& self) { return self.main_show(); });
}

Status GtkWindowImpl::hide() {
  return on_main([](GtkWindowImpl& self) -> Status {
    // Cleared before hiding, or a compositor that starts later would bring the window back. The
    // hide signal then starts the release timer.
    self.want_shown_ = false;
    if (self.layer_) {
      layer::DefaultDisplayScope scope(self.app_.layer_display());
      gtk_widget_hide(self.window_);
      gdk_display_flush(self.app_.layer_display());
      return {};
    }
    gtk_widget_hide(self.window_);
    gdk_display_flush(gdk_display_get_default());
    return {};
  });
}

Status GtkWindowImpl::minimize() {
  return on_main([](GtkWindowImpl& self) -> Status {
    gtk_window_iconify(GTK_WINDOW(self.window_));
    return {};
  });
}

Status GtkWindowImpl::unminimize() {
  return on_main([](GtkWindowImpl& self) -> Status {
    gtk_window_deiconify(GTK_WINDOW(self.window_));
    return {};
  });
}

Status GtkWindowImpl::set_focus() {
  return on_main([](GtkWindowImpl& self) -> Status {
    GdkWindow* gw = gtk_widget_get_window(self.window_);
    // Window managers compare this timestamp with the user's last action and may refuse focus for
    // an old or missing one, so the current time is fetched from the server.
    gtk_window_present_with_time(GTK_WINDOW(self.window_), gdk_x11_get_server_time(gw));
    return {};
  });
}

Status GtkWindowImpl::request_close() {
  return on_main([](GtkWindowImpl& self) { return self.main_request_close(); });
}

// Destroys the window without asking, whereas request_close lets a listener refuse. on_destroy
// does the clearing up in both cases.
Status GtkWindowImpl::destroy() {
  return on_main([](GtkWindowImpl& self) -> Status {
    gtk_widget_destroy(self.window_);
    return {};
  });
}

Status GtkWindowImpl::set_position(PhysicalPosition position) {
  return on_main([position](GtkWindowImpl& self) -> Status {
    if (self.layer_) {
      // The compositor places the surface: it covers the monitor that holds
      // the point.
      const PhysicalPosition o = self.app_.monitor_origin();
      // Stored as the caller gave it, before the origin is added, because the position queries
      // return it unchanged and current_monitor compares it with the monitors' corners.
      self.layer_position_ = position;
      layer::place_on_monitor(GTK_WINDOW(self.window_), self.app_.layer_display(),
                              int64_t{position.x} + o.x, int64_t{position.y} + o.y);
      return {};
    }
    // The caller's coordinates are relative to the app's origin, and the position queries subtract
    // the same origin again. The sum is made in 64 bits, since two 32-bit values can overflow an
    // int.
    const PhysicalPosition o = self.app_.origin();
    const int scale = gtk_widget_get_scale_factor(self.window_);
    const int x = physical_to_logical(int64_t{position.x} + o.x, scale);
    const int y = physical_to_logical(int64_t{position.y} + o.y, scale);
    gtk_window_move(GTK_WINDOW(self.window_), x, y);
    if (self.config_.popup) {
      // An override-redirect window goes exactly where it is put: move it now,
      // so the X server's state answers the next query.
      GdkWindow* gw = gtk_widget_get_window(self.window_);
      gdk_window_move(gw, x, y);
      // A flush would only send the request; the sync waits until the server has carried it out.
      gdk_display_sync(gdk_display_get_default());
    }
    return {};
  });
}

// Takes device pixels. Managed windows go through the work area fit, popups get exactly the size
// asked for in whole logical units, and layer surfaces only remember it for layer_size().
Status GtkWindowImpl::set_size(PhysicalSize size) {
  return on_main([size](GtkWindowImpl& self) -> Status {
    if (size.width == 0 || size.height == 0) return fail("a window size must not be 0");
    if (self.layer_) {
      // Anchored to the monitor's four edges: the compositor sizes it.
      self.layer_size_ = size;
      return {};
    }
    const int scale = gtk_widget_get_scale_factor(self.window_);
    // The division rounds down, so 801 pixels at scale 2 give 400 units. One pixel at scale 2
    // would give 0, which GTK doesn't accept, hence the lower bound of 1.
    const int w = std::max(1, static_cast<int>(size.width) / scale);
    const int h = std::max(1, static_cast<int>(size.height) / scale);
    GtkWindow* win = GTK_WINDOW(self.window_);
    if (self.config_.popup) {
      // The size request from build() is a floor, so it must change before the resize or the popup
      // couldn't become smaller than it was. The GDK call then resizes the X window at once,
      // without waiting for GTK's next layout.
      gtk_widget_set_size_request(self.window_, w, h);
      gtk_window_resize(win, w, h);
      gdk_window_resize(gtk_widget_get_window(self.window_), w, h);
      gdk_display_sync(gdk_display_get_default());
    } else {
      self.main_resize_within_work_area(w, h);
    }
    return {};
  });
}

// A window asked to be larger than the work area of its monitor gets the work
// area's size, and moves as little as it must to lie inside it; the page
// scrolls within. Before the window has a place there is nothing to fit.
void GtkWindowImpl::main_resize_within_work_area(int width, int height) {
  GtkWindow* win = GTK_WINDOW(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  GdkMonitor* monitor =
      gw ? gdk_display_get_monitor_at_window(gdk_display_get_default(), gw) : nullptr;
  if (!monitor) {
    gtk_window_resize(win, width, height);
    return;
  }
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gw, &frame);
  // What the decorations add around the content: a frame of 810 by 640 around a content of 800 by
  // 600 gives 10 and 40.
  const int extra_w = frame.width - gdk_window_get_width(gw);
  const int extra_h = frame.height - gdk_window_get_height(gw);
  // The asked size is that of the content while the frame has to fit the work area, so the
  // decorations are passed along. The size that comes back goes to gtk_window_resize, which counts
  // content only.
  const Fitted fit = fit_to_area(width, height, {frame.x, frame.y, frame.width, frame.height},
                                 extra_w, extra_h, {work.x, work.y, work.width, work.height});
  gtk_window_resize(win, fit.width, fit.height);
  if (fit.moved) gtk_window_move(win, fit.x, fit.y);
}

// Converts to device pixels and leaves the rest to set_position. lround takes halves away from
// zero: 10.25 at scale 2 is 20.5 and becomes 21.
Status GtkWindowImpl::set_logical_position(double x, double y) {
  auto scale = scale_factor();
  if (!scale) return scale.failure();
  return set_position({static_cast<int32_t>(std::lround(x * *scale)),
                       static_cast<int32_t>(std::lround(y * *scale))});
}

Status GtkWindowImpl::set_logical_size(double width, double height) {
  auto scale = scale_factor();
  if (!scale) return scale.failure();
  // Written as a negated test so that NaN is refused too, since each comparison with it is false.
  // The limit applies to logical units: 0.5 at scale 2 is refused although it would make one
  // pixel.
  if (!(width >= 1 && height >= 1)) return fail("a window size must be at least 1");
  return set_size({static_cast<uint32_t>(std::lround(width * *scale)),
                   static_cast<uint32_t>(std::lround(height * *scale))});
}

// Gives the corner of the window manager's frame, where inner_position gives that of the content;
// for a window without a frame the two agree.
Result<PhysicalPosition> GtkWindowImpl::outer_position() {
  return on_main([](GtkWindowImpl& self) -> Result<PhysicalPosition> {
    if (self.layer_) return self.layer_position_;
    auto g = x11::geometry(x11::top_ancestor(self.xid()));
    if (!g) return fail("window " + self.config_.label + " is gone");
    const PhysicalPosition o = self.app_.origin();
    return PhysicalPosition{g->x - o.x, g->y - o.y};
  });
}

Result<PhysicalSize> GtkWindowImpl::inner_size() {
  return on_main([](GtkWindowImpl& self) -> Result<PhysicalSize> {
    if (self.layer_) return self.layer_size();
    auto g = x11::geometry(self.xid());
    if (!g) return fail("window " + self.config_.label + " is gone");
    return PhysicalSize{g->width, g->height};
  });
}

Result<double> GtkWindowImpl::scale_factor() {
  return on_main([](GtkWindowImpl& self) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(self.window_));
  });
}

Result<std::optional<Monitor>> GtkWindowImpl::current_monitor() {
  using R = Result<std::optional<Monitor>>;
  return on_main([](GtkWindowImpl& self) -> R {
    if (self.layer_) {
      // The monitor it was placed on, in the host's list.
      auto all = self.app_.monitors();
      if (!all) return all.failure();
      for (const Monitor& m : *all) {
        // Matches when the stored position is the monitor's corner. No match gives an empty
        // answer, which is a success and not a failure.
        if (m.x == self.layer_position_.x && m.y == self.layer_position_.y) {
          return std::optional<Monitor>(m);
        }
      }
      return std::optional<Monitor>();
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(self.window_));
    if (!m) return std::optional<Monitor>();
    auto all = self.app_.monitors();
    if (!all) return all.failure();
    const int n = gdk_display_get_n_monitors(display);
    // Relies on app_.monitors() listing the monitors in GDK's order. Both counts bound the loop,
    // so lists of different length don't lead to a read past the end.
    for (int i = 0; i < n && i < static_cast<int>(all->size()); ++i) {
      if (gdk_display_get_monitor(display, i) == m) return std::optional<Monitor>((*all)[i]);
    }
    return std::optional<Monitor>();
  });
}

// Asks the X server and not GTK, so that a window another client unmapped isn't reported as
// visible.
Result<bool> GtkWindowImpl::is_visible() {
  return on_main([](GtkWindowImpl& self) -> Result<bool> {
    if (self.layer_) return static_cast<bool>(gtk_widget_get_mapped(self.window_));
    x11::ErrorTrap trap;
    XWindowAttributes a;
    if (!XGetWindowAttributes(xdisplay(), self.xid(), &a)) {
      return fail("window " + self.config_.label + " is gone");
    }
    // IsViewable requires all ancestors to be mapped too, so a window inside an unmapped frame
    // isn't viewable although it is mapped itself.
    if (a.map_state == IsViewable) return true;
    // A minimized window is still shown, only iconified by the window manager.
    return x11::wm_state(self.xid()) == IconicState;
  });
}

// Either sign is enough: the ICCCM state or the EWMH hidden atom, as window managers differ in
// what they set. A layer surface has no minimized state.
Result<bool> GtkWindowImpl::is_minimized() {
  return on_main([](GtkWindowImpl& self) -> Result<bool> {
    if (self.layer_) return false;
    x11::ErrorTrap trap;
    return x11::wm_state(self.xid()) == IconicState ||
           x11::has_atom(self.xid(), "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
  });
}

Result<bool> GtkWindowImpl::is_always_on_top() {
  return on_main([](GtkWindowImpl& self) -> Result<bool> {
    // The overlay layer is above every window, by the compositor's rules.
    if (self.layer_) return self.always_on_top_;
    x11::ErrorTrap trap;
    // For a managed window this reads the state on the X window, which is what the window manager
    // made of the wish, and not always_on_top_.
    if (!self.config_.popup) {
      return x11::has_atom(self.xid(), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
    }
    // No window manager keeps an override-redirect window on top: it is on top
    // while no managed window has been stacked above it.
    if (!self.always_on_top_) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(xdisplay(), self.xid(), &a)) {
      return fail("window " + self.config_.label + " is gone");
    }
    // While the popup isn't viewable nothing can cover it, so the wish itself counts as the
    // answer.
    return a.map_state != IsViewable || !x11::managed_window_above(self.xid());
  });
}

Status GtkWindowImpl::set_always_on_top(bool on) {
  return on_main([on](GtkWindowImpl& self) -> Status {
    self.always_on_top_ = on;
    if (self.layer_) return {};
    if (!self.config_.popup) {
      gtk_window_set_keep_above(GTK_WINDOW(self.window_), on);
    } else if (on && gtk_widget_get_mapped(self.window_)) {
      gdk_window_raise(gtk_widget_get_window(self.window_));
    }
    gdk_display_flush(gdk_display_get_default());
    return {};
  });
}

Status GtkWindowImpl::set_ignore_cursor_events(bool ignore) {
  return on_main([ignore](GtkWindowImpl& self) -> Status {
    // Stored before it is applied, because on_map and main_show apply the shape again from this
    // field.
    self.ignore_cursor_ = ignore;
    Status applied = self.apply_input_shape();
    gdk_display_flush(gdk_display_get_default());
    return applied;
  });
}

Status GtkWindowImpl::set_focusable(bool focusable) {
  return on_main([focusable](GtkWindowImpl& self) -> Status {
    gtk_window_set_accept_focus(GTK_WINDOW(self.window_), focusable);
    gtk_window_set_focus_on_map(GTK_WINDOW(self.window_), focusable);
    return {};
  });
}

Status GtkWindowImpl::start_dragging() {
  return on_main([](GtkWindowImpl& self) -> Status {
    GdkWindow* gw = gtk_widget_get_window(self.window_);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Hands the move to the window manager, which follows the pointer until button 1 is released.
    // The call doesn't come from a GTK button event, so the pointer's root position and the time
    // are looked up here.
    gtk_window_begin_move_drag(GTK_WINDOW(self.window_), 1, x, y, gdk_x11_get_server_time(gw));
    return {};
  });
}

// The lambda holds a shared_ptr, so the object outlives the wait for the main thread. A layer
// surface has no X id either, so its handle is 0 and the kind tells the two apart.
Result<NativeHandle> GtkWindowImpl::native_handle() {
  // No liveness check: a destroyed window has no X window, and answers 0.
  return app_.call_on_main([self = shared_from_this()]() -> Result<NativeHandle> {
    if (self->layer_) return NativeHandle{NativeHandle::Kind::WaylandLayer, 0};
    return NativeHandle{NativeHandle::Kind::X11, static_cast<uint64_t>(self->xid())};
  });
}

}  // namespace velix::shell::gtk

namespace velix::shell::gtk {

// Answers in device pixels, as outer_size and inner_size do for X windows. Needs a live window_,
// which it uses unchecked.
PhysicalSize GtkWindowImpl::layer_size() const {
  // What the compositor gave the surface, once it has; until then the size the
  // host asked for.
  const int scale = gtk_widget_get_scale_factor(window_);
  const int width = gtk_widget_get_allocated_width(window_);
  const int height = gtk_widget_get_allocated_height(window_);
  // GTK reports a widget that hasn't been laid out yet as 1 by 1, so such a size isn't taken for
  // the compositor's answer. An allocation of 1920 by 1080 at scale 2 gives 3840 by 2160.
  if (gtk_widget_get_mapped(window_) && width > 1 && height > 1) {
    return PhysicalSize{static_cast<uint32_t>(width * scale),
                        static_cast<uint32_t>(height * scale)};
  }
  return layer_size_;
}

}  // namespace velix::shell::gtk
