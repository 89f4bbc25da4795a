// The pointer in a Wayland session. The compositor knows it everywhere and
// tells us through one D-Bus method of ours, io.velix.Pointer.Move, called on
// our own connection for every move; nothing polls.
// - KWin runs scripts that see its pointer and may call D-Bus methods: a script
//   of ours is loaded at run time through KWin's scripting interface.
// - GNOME Shell runs the Velix extension (installed with Velix, enabled once by
//   the user), which calls every connection that subscribed with it.
// Calls are taken from the compositor's own connection only; see
// compositor_pointer.h for what a call may carry.
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/cursor_x11.h"
#include "platform/temp_dir.h"
#include "platform/wayland_outputs.h"

namespace velix::platform {

namespace {

constexpr const char* kKWinName = "org.kde.KWin";
constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kSourcePath = "/io/velix/PointerSource";
constexpr const char* kSourceInterface = "io.velix.PointerSource";
constexpr int kCallTimeoutMs = 5000;

// What the script runs inside KWin; SERVICE is our connection's unique name.
constexpr const char* kKWinScript = R"JS(
function velixSendPointer() {
  const p = workspace.cursorPos;
  const size = workspace.virtualScreenSize;
  callDBus("SERVICE", "/io/velix/Pointer", "io.velix.Pointer", "Move",
           p.x, p.y, size.width, size.height);
}
workspace.cursorPosChanged.connect(velixSendPointer);
velixSendPointer();
)JS";

std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// A call on `bus` that waits for its answer; the reply, or nullptr and `error`.
GVariant* call(GDBusConnection* bus, const char* dest, const char* path, const char* iface,
               const char* method, GVariant* args, const char* reply_type, std::string& error) {
  GError* failure = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, dest, path, iface, method, args,
                                  reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
  if (reply == nullptr) error = take_error(failure);
  return reply;
}

struct LatestPoint {
  bool known = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// What the filter on GDBus's worker thread shares with the reader. The filter
// holds its own reference: GDBus may still run it just after it was removed.
struct PointerInbox {
  std::mutex mutex;
  std::string compositor;
  LatestPoint latest;
  uint64_t refused = 0;
  uint64_t malformed = 0;
  // The GNOME extension's Started and Stopped signals are heeded.
  bool follows_extension = false;
  // Lines for the trace log, written by the reader's thread.
  std::vector<std::string> notes;
};

// Asks the GNOME extension, without waiting, to send us the pointer.
void send_subscribe(GDBusConnection* bus, const std::string& shell) {
  GDBusMessage* message =
      g_dbus_message_new_method_call(shell.c_str(), kSourcePath, kSourceInterface, "Subscribe");
  g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  g_dbus_connection_send_message(bus, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(message);
}

// What both compositors' readers share: our own connection to the session bus,
// the compositor's unique name, and the filter that takes its calls.
class CompositorCursorReader : public CursorReader {
 public:
  CompositorCursorReader(CursorSource source, std::unique_ptr<X11CursorReader> x11,
                         std::function<void(const std::string&)> note,
                         bool monitors_are_wayland_outputs)
      : source_(source), x11_(std::move(x11)), note_(std::move(note)) {
    if (monitors_are_wayland_outputs) outputs_ = WaylandOutputs::connect();
  }

  ~CompositorCursorReader() override {
    if (bus_ == nullptr) return;
    if (filter_ != 0) g_dbus_connection_remove_filter(bus_, filter_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  CompositorCursorReader(const CompositorCursorReader&) = delete;
  CompositorCursorReader& operator=(const CompositorCursorReader&) = delete;

  CursorReading read() override {
    // Buttons, and the position while the compositor has not spoken yet, from
    // XWayland.
    CursorReading reading = x11_->read();
    LatestPoint point;
    uint64_t refused = 0, malformed = 0;
    std::vector<std::string> notes;
    {
      std::lock_guard lock(inbox_->mutex);
      point = inbox_->latest;
      refused = inbox_->refused;
      malformed = inbox_->malformed;
      notes.swap(inbox_->notes);
    }
    set_live_cursor_source(point.known ? source_ : CursorSource::XWayland);
    if (outputs_ != nullptr) {
      // The host's monitors are the compositor's outputs at their scales.
      // XWayland draws at the logical size (its root pixels are logical ones),
      // so its own position and its primary monitor's corner are logical too.
      const std::vector<CompositorOutput>& outputs = outputs_->current();
      const HostPoint corner = x11_->origin();
      if (point.known) {
        put(reading, logical_to_physical(point.x, point.y, outputs, corner));
      } else if (reading.has_position) {
        put(reading,
            logical_to_physical(reading.x + corner.x, reading.y + corner.y, outputs, corner));
      }
    } else if (point.known) {
      put(reading, compositor_to_host(point.x, point.y, point.width, point.height,
                                      x11_->root_width(), x11_->root_height(), x11_->origin()));
    }
    if (!note_) return reading;
    for (const auto& line : notes) note_(line);
    if (refused != noted_refused_ || malformed != noted_malformed_) {
      note_("cursor feed: refused " + std::to_string(refused) +
            " call(s) from other clients, dropped " + std::to_string(malformed) +
            " malformed call(s) so far");
      noted_refused_ = refused;
      noted_malformed_ = malformed;
    }
    return reading;
  }

 protected:
  // Connects, learns who owns `compositor` and starts taking its calls. An
  // error text when the compositor is not on the session bus.
  Status connect(const char* compositor, const char* what) {
    GError* failure = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (address == nullptr) return fail("no session bus: " + take_error(failure));
    // Our own connection: its filter sees only the calls meant for us, and
    // nothing else in the process shares it.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    g_free(address);
    if (bus_ == nullptr) return fail("cannot connect to the session bus: " + take_error(failure));

    std::string error;
    GVariant* owner =
        call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetNameOwner", g_variant_new("(s)", compositor), "(s)", error);
    if (owner == nullptr) return fail(std::string(what) + " is not on the session bus");
    const gchar* owner_name = nullptr;
    g_variant_get(owner, "(&s)", &owner_name);
    {
      std::lock_guard lock(inbox_->mutex);
      inbox_->compositor = owner_name;
    }
    g_variant_unref(owner);

    const char* unique = g_dbus_connection_get_unique_name(bus_);
    if (unique == nullptr || !g_dbus_is_unique_name(unique)) {
      return fail("the session bus gave no unique name");
    }
    filter_ = g_dbus_connection_add_filter(
        bus_, &CompositorCursorReader::on_message, new std::shared_ptr<PointerInbox>(inbox_),
        [](gpointer inbox) { delete static_cast<std::shared_ptr<PointerInbox>*>(inbox); });
    return {};
  }

  static void put(CursorReading& reading, HostPoint host) {
    reading.has_position = true;
    reading.x = host.x;
    reading.y = host.y;
  }

  GDBusConnection* bus() const { return bus_; }
  std::string compositor() const {
    std::lock_guard lock(inbox_->mutex);
    return inbox_->compositor;
  }
  PointerInbox& inbox() { return *inbox_; }

 private:
  // Runs on GDBus's worker thread for every message of our connection. Calls
  // to our object are answered here and go no further.
  static GDBusMessage* on_message(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                  gpointer data) {
    if (!incoming) return message;
    PointerInbox& inbox = **static_cast<std::shared_ptr<PointerInbox>*>(data);
    if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL) {
      on_extension_signal(bus, message, inbox);
      return message;
    }
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return message;
    }
    const char* path = g_dbus_message_get_path(message);
    if (path == nullptr || std::string_view(path) != kPointerObjectPath) return message;
    const char* sender = g_dbus_message_get_sender(message);
    const char* iface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    GVariant* body = g_dbus_message_get_body(message);
    PointerCall pointer_call{.sender = sender != nullptr ? sender : "",
                             .interface = iface != nullptr ? iface : "",
                             .member = member != nullptr ? member : "",
                             .signature = body != nullptr ? g_variant_get_type_string(body) : "()"};
    if (pointer_call.signature == kPointerSignature) {
      g_variant_get(body, "(iiii)", &pointer_call.x, &pointer_call.y, &pointer_call.width,
                    &pointer_call.height);
    }
    GDBusMessage* reply = nullptr;
    {
      std::lock_guard lock(inbox.mutex);
      switch (check_pointer_call(pointer_call, inbox.compositor)) {
        case PointerCallVerdict::Accepted:
          inbox.latest = LatestPoint{true, pointer_call.x, pointer_call.y, pointer_call.width,
                                     pointer_call.height};
          reply = g_dbus_message_new_method_reply(message);
          break;
        case PointerCallVerdict::WrongSender:
          ++inbox.refused;
          reply = g_dbus_message_new_method_error_literal(
              message, "org.freedesktop.DBus.Error.AccessDenied",
              "only the compositor may move the pointer");
          break;
        case PointerCallVerdict::Malformed:
          ++inbox.malformed;
          reply = g_dbus_message_new_method_error_literal(
              message, "org.freedesktop.DBus.Error.InvalidArgs", "not a pointer move");
          break;
      }
    }
    if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0) {
      g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    }
    g_object_unref(reply);
    g_object_unref(message);
    return nullptr;
  }

  // The GNOME extension was enabled (we subscribe) or disabled (its last
  // position no longer holds: XWayland's pointer takes over). Only the
  // shell's own signals count.
  static void on_extension_signal(GDBusConnection* bus, GDBusMessage* message,
                                  PointerInbox& inbox) {
    const char* sender = g_dbus_message_get_sender(message);
    const char* path = g_dbus_message_get_path(message);
    const char* iface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    if (sender == nullptr || path == nullptr || iface == nullptr || member == nullptr ||
        std::string_view(path) != kSourcePath || std::string_view(iface) != kSourceInterface) {
      return;
    }
    std::string shell;
    {
      std::lock_guard lock(inbox.mutex);
      if (!inbox.follows_extension || inbox.compositor != sender) return;
      if (std::string_view(member) == "Started") {
        inbox.notes.emplace_back(
            "cursor feed: pointer source: GNOME Shell extension: the Velix extension was "
            "enabled");
        shell = inbox.compositor;
      } else if (std::string_view(member) == "Stopped") {
        inbox.latest.known = false;
        inbox.notes.emplace_back(
            "cursor feed: pointer source: XWayland: the Velix extension was disabled");
      }
    }
    if (!shell.empty()) send_subscribe(bus, shell);
  }

  CursorSource source_;
  std::unique_ptr<X11CursorReader> x11_;
  std::function<void(const std::string&)> note_;
  std::unique_ptr<WaylandOutputs> outputs_;
  GDBusConnection* bus_ = nullptr;
  guint filter_ = 0;
  uint64_t noted_refused_ = 0;
  uint64_t noted_malformed_ = 0;
  std::shared_ptr<PointerInbox> inbox_ = std::make_shared<PointerInbox>();
};

class KWinCursorReader final : public CompositorCursorReader {
 public:
  KWinCursorReader(std::unique_ptr<X11CursorReader> x11,
                   std::function<void(const std::string&)> note, bool monitors_are_wayland_outputs)
      : CompositorCursorReader(CursorSource::KWinScript, std::move(x11), std::move(note),
                               monitors_are_wayland_outputs) {}

  ~KWinCursorReader() override {
    if (script_loaded_) {
      std::string error;
      GVariant* reply = call(bus(), kKWinName, "/Scripting", "org.kde.kwin.Scripting",
                             "unloadScript", g_variant_new("(s)", plugin_.c_str()), nullptr, error);
      if (reply != nullptr) g_variant_unref(reply);
    }
    if (!script_path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(script_path_, ignored);
    }
  }
  KWinCursorReader(const KWinCursorReader&) = delete;
  KWinCursorReader& operator=(const KWinCursorReader&) = delete;

  // Connects, checks that KWin is there and loads the script. An error text
  // when KWin cannot give us its pointer.
  Status start() {
    if (Status connected = connect(kKWinName, "KWin"); !connected) return connected;
    std::string error;
    std::string script = kKWinScript;
    script.replace(script.find("SERVICE"), 7, g_dbus_connection_get_unique_name(bus()));
    // One name for every run: a copy that ended without unloading its script
    // (a crash, a kill) left it calling a name that is gone; it goes first.
    plugin_ = "velix-pointer";
    GVariant* stale = call(bus(), kKWinName, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                           g_variant_new("(s)", plugin_.c_str()), nullptr, error);
    if (stale != nullptr) g_variant_unref(stale);
    script_path_ =
        std::filesystem::path(temp_dir()) / (plugin_ + "-" + std::to_string(::getpid()) + ".js");
    FILE* file = std::fopen(script_path_.c_str(), "w");
    if (file == nullptr) return fail("cannot write " + script_path_.string());
    const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    if (std::fclose(file) != 0 || !written) return fail("cannot write " + script_path_.string());

    GVariant* id = call(bus(), kKWinName, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                        g_variant_new("(ss)", script_path_.c_str(), plugin_.c_str()), "(i)", error);
    if (id == nullptr) return fail("KWin refused the script: " + error);
    gint32 number = -1;
    g_variant_get(id, "(i)", &number);
    g_variant_unref(id);
    if (number < 0) return fail("KWin did not load the script");
    script_loaded_ = true;
    GVariant* started = call(bus(), kKWinName, "/Scripting", "org.kde.kwin.Scripting", "start",
                             nullptr, nullptr, error);
    if (started == nullptr) return fail("KWin did not start the script: " + error);
    g_variant_unref(started);
    return {};
  }

 private:
  std::string plugin_;
  std::filesystem::path script_path_;
  bool script_loaded_ = false;
};

// GNOME Shell's pointer, from the Velix extension when the user enabled it.
// While it is not enabled the reader waits for its Started signal and
// XWayland's pointer serves meanwhile.
class GnomeCursorReader final : public CompositorCursorReader {
 public:
  GnomeCursorReader(std::unique_ptr<X11CursorReader> x11,
                    std::function<void(const std::string&)> note, bool monitors_are_wayland_outputs)
      : CompositorCursorReader(CursorSource::GnomeExtension, std::move(x11), std::move(note),
                               monitors_are_wayland_outputs) {}

  ~GnomeCursorReader() override {
    if (bus() == nullptr || !connected_) return;
    std::string error;
    GVariant* reply = call(bus(), kShellName, kSourcePath, kSourceInterface, "Unsubscribe", nullptr,
                           nullptr, error);
    if (reply != nullptr) g_variant_unref(reply);
  }
  GnomeCursorReader(const GnomeCursorReader&) = delete;
  GnomeCursorReader& operator=(const GnomeCursorReader&) = delete;

  // Fails when GNOME Shell is not there. Otherwise `subscribed` tells whether
  // the extension answered, and `why` why not.
  Status start(bool& subscribed, std::string& why) {
    if (Status connected = connect(kShellName, "GNOME Shell"); !connected) return connected;
    connected_ = true;
    const std::string shell = compositor();
    std::string error;
    const std::string rule = "type='signal',sender='" + shell + "',path='" + kSourcePath +
                             "',interface='" + kSourceInterface + "'";
    GVariant* matched =
        call(bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "AddMatch", g_variant_new("(s)", rule.c_str()), nullptr, error);
    if (matched == nullptr) return fail("cannot follow the Velix extension: " + error);
    g_variant_unref(matched);
    {
      std::lock_guard lock(inbox().mutex);
      inbox().follows_extension = true;
    }
    GVariant* reply = call(bus(), shell.c_str(), kSourcePath, kSourceInterface, "Subscribe",
                           nullptr, nullptr, error);
    subscribed = reply != nullptr;
    if (reply != nullptr) {
      g_variant_unref(reply);
    } else {
      why = "the Velix extension is not enabled in GNOME Shell (" + error + ")";
    }
    return {};
  }

 private:
  bool connected_ = false;
};

}  // namespace

Result<OpenedCursor> open_cursor_reader(const CursorSourceOptions& options) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("cannot open the X display");
  auto x11 = std::make_unique<X11CursorReader>(display);
  if (!options.wayland_session) {
    return OpenedCursor{std::move(x11), CursorSource::X11, "the X server's pointer"};
  }
  std::string why = "compositor sources are switched off";
  if (options.compositor_sources) {
    auto kwin = std::make_unique<KWinCursorReader>(std::move(x11), options.note,
                                                   options.monitors_are_wayland_outputs);
    Status started = kwin->start();
    if (started) {
      return OpenedCursor{std::move(kwin), CursorSource::KWinScript,
                          "KWin's pointer, sent by a script loaded into KWin"};
    }
    why = started.error();
    // The reader gave up its X connection; open another for the next try.
    kwin.reset();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the X display");
    auto gnome =
        std::make_unique<GnomeCursorReader>(std::make_unique<X11CursorReader>(display),
                                            options.note, options.monitors_are_wayland_outputs);
    bool subscribed = false;
    std::string waiting;
    started = gnome->start(subscribed, waiting);
    if (started && subscribed) {
      return OpenedCursor{std::move(gnome), CursorSource::GnomeExtension,
                          "GNOME Shell's pointer, sent by the Velix extension"};
    }
    if (started) {
      // Kept: it takes over as soon as the user enables the extension.
      return OpenedCursor{
          std::move(gnome), CursorSource::XWayland,
          "XWayland's pointer, known only over X11 windows (" + waiting + "; waiting for it)"};
    }
    why += "; " + started.error();
    gnome.reset();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("cannot open the X display");
    x11 = std::make_unique<X11CursorReader>(display);
  }
  return OpenedCursor{std::move(x11), CursorSource::XWayland,
                      "XWayland's pointer, known only over X11 windows (" + why + ")"};
}

}  // namespace velix::platform
