/*
 * Registers one global shortcut with the desktop portal over D-Bus and reports its presses through
 * an eventfd. open() checks the portal, subscribes to its signals and builds a Portal around a
 * private connection. A request there has two halves: the method call returns a path, and the
 * results come later in a Response signal on that path. GDBus' thread receives the signals in
 * filter(), which stores answers for the waiting request() and counts presses for take_presses().
 * The free functions at the end translate key names and judge what the portal says it bound.
 */
#include <gio/gio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/hotkey_portal.h"

namespace velix::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// The session's own token: the KDE portal names the desktop's shortcut group
// after it for programs without an app id, so a fixed one keeps the user's key.
constexpr const char* kSessionToken = "velix";
constexpr const char* kDescription = "Switch the Velix overlays off and on";
// Limits the wait for a call's direct reply; the Response signal has its own limit below. A first
// bind can make two requests, so it may block for about 2 * (5 + 30) = 70 seconds.
constexpr int kCallTimeoutMs = 5000;
// A portal may ask the user before it answers a request.
constexpr std::chrono::seconds kResponseTimeout{30};
constexpr std::size_t kMaxWaitingAnswers = 8;

// Takes over `error` and frees it, so the caller must not touch it afterwards.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// The X keysym name of a key of the text form, as the XDG shortcut form wants it.
std::string keysym_name(const std::string& key) {
  // Letters become lower case ("T" gives "t") and the three names here are respelled; any other
  // key, such as "F5", passes unchanged.
  static const std::map<std::string, std::string, std::less<>> named = {
      {"Space", "space"}, {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}};
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  }
  auto found = named.find(key);
  return found != named.end() ? found->second : key;
}

// Builds the one-entry list that CreateSession and BindShortcuts both take. The result is a
// floating reference, which the container it is put into takes over.
GVariant* shortcuts_variant(const KeyCombo& combo) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&props, "{sv}", "description", g_variant_new_string(kDescription));
  g_variant_builder_add(&props, "{sv}", "preferred_trigger",
                        g_variant_new_string(portal_trigger(combo).c_str()));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&list, "(s@a{sv})", kPortalShortcutId, g_variant_builder_end(&props));
  return g_variant_builder_end(&list);
}

// Whether the results list our shortcut at all.
bool lists_our_shortcut(GVariant* results) {
  GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (list == nullptr) return false;
  bool found = false;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* id = nullptr;
  GVariant* props = nullptr;
  // "&s" borrows the id from the list, while "@a{sv}" hands out a new reference each round, so
  // only `props` is released.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
    found = found || std::string_view(id) == kPortalShortcutId;
    g_variant_unref(props);
  }
  g_variant_unref(list);
  return found;
}

// bind() and take_presses() run on the caller's side, filter() on GDBus' thread. `mutex_` guards
// what they share: `responses_`, `session_` and `presses_`. `requests_` is not guarded, so bind()
// must not run on two threads at once.
class Portal final : public PortalHotkey {
 public:
  // Takes over `bus` and `wake`; the destructor closes both.
  Portal(GDBusConnection* bus, std::string owner, int wake)
      : bus_(bus), owner_(std::move(owner)), wake_(wake) {
    // Request paths contain the connection's unique name without its colon and with dots replaced:
    // ":1.42" gives "/org/freedesktop/portal/desktop/request/1_42/".
    std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    request_prefix_ = std::string(kPortalPath) + "/request/" + sender + "/";
    // Installed last, because filter() may run at once and reads `request_prefix_` without the
    // lock.
    filter_ = g_dbus_connection_add_filter(bus_, &Portal::filter, this, nullptr);
  }

  ~Portal() override {
    // Closing the connection ends the portal's session with it, and once it
    // is closed no filter call runs any more.
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_dbus_connection_remove_filter(bus_, filter_);
    g_object_unref(bus_);
    std::lock_guard lock(mutex_);
    // An answer that came after its request() had stopped waiting is still owned by the map.
    for (auto& [path, results] : responses_) g_variant_unref(results.second);
    close(wake_);
  }

  // Without a session it creates one, otherwise it lists what the open one holds. BindShortcuts
  // follows only if our shortcut is not in those results. A shortcut that is already bound is
  // therefore not requested again; its present key is just compared with `combo`.
  Status bind(const std::optional<KeyCombo>& combo) override {
    if (!combo) {
      close_session();
      return {};
    }
    GVariant* results = nullptr;
    if (session().empty()) {
      // Portals of version 1 (KDE 5.27) bind the shortcuts CreateSession
      // carries; later ones take them from BindShortcuts, below.
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "session_handle_token",
                            g_variant_new_string(kSessionToken));
      g_variant_builder_add(&options, "{sv}", "shortcuts", shortcuts_variant(*combo));
      auto created = request("CreateSession", &options, [](GVariantBuilder* options) {
        return g_variant_new("(a{sv})", options);
      });
      if (!created) return created.failure();
      results = *created;
      const char* handle = nullptr;
      // The handle later serves as an "o" argument and as the object path of Close, and GLib
      // demands a valid path for both. It is borrowed from `results`, so set_session() must copy
      // it before they are released.
      if (!g_variant_lookup(results, "session_handle", "&s", &handle) ||
          !g_variant_is_object_path(handle) ||
          !std::string_view(handle).starts_with(std::string(kPortalPath) + "/session/")) {
        g_variant_unref(results);
        return fail("the desktop portal answered without a session");
      }
      set_session(handle);
    } else {
      results = list_shortcuts();
      if (results == nullptr) return fail("the desktop portal does not list its shortcuts");
    }
    if (!lists_our_shortcut(results)) {
      g_variant_unref(results);
      // If this request fails, the session stays open, and the next bind() lists its shortcuts and
      // comes back here.
      const std::string handle = session();
      GVariant* shortcuts = shortcuts_variant(*combo);
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      auto bound = request("BindShortcuts", &options, [&](GVariantBuilder* options) {
        return g_variant_new("(o@a(sa{sv})sa{sv})", handle.c_str(), shortcuts, "", options);
      });
      if (!bound) return bound.failure();
      results = *bound;
    }
    Status status = portal_binding_status(results, *combo);
    g_variant_unref(results);
    return status;
  }

  [[nodiscard]] int wake_fd() const override { return wake_; }

  int take_presses() override {
    // The read resets the eventfd and must come before the count is taken. A press arriving in
    // between is then returned now and merely causes one extra wake-up that finds 0. In the other
    // order, the read could clear the signal of a press still uncounted, which would wait until
    // the next one.
    uint64_t ignored = 0;
    (void)read(wake_, &ignored, sizeof ignored);
    std::lock_guard lock(mutex_);
    return std::exchange(presses_, 0);
  }

 private:
  // Runs on GDBus' own thread for every message that arrives: takes the
  // portal's answers to our requests and the presses of our shortcut, each
  // only from the portal itself.
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                              gpointer data) {
    auto* self = static_cast<Portal*>(data);
    // Returning `message` passes it on to GDBus' normal handling; null would drop it, and the
    // replies to our own calls come through here too.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) {
      return message;
    }
    const char* sender = g_dbus_message_get_sender(message);
    const char* interface = g_dbus_message_get_interface(message);
    const char* member = g_dbus_message_get_member(message);
    const char* path = g_dbus_message_get_path(message);
    // Signals carry the sender's unique name, so they are compared with `owner_` and not with
    // kPortalName.
    if (sender == nullptr || interface == nullptr || member == nullptr || path == nullptr ||
        self->owner_ != sender) {
      return message;
    }
    GVariant* body = g_dbus_message_get_body(message);
    std::lock_guard lock(self->mutex_);
    // The path is matched by prefix only, since an answer can arrive before request() has read
    // which path it is to wait for. The body's type is checked before g_variant_get, which
    // requires a format that fits the value.
    if (std::string_view(interface) == kRequestInterface &&
        std::string_view(member) == "Response" &&
        std::string_view(path).starts_with(self->request_prefix_) && body != nullptr &&
        g_variant_is_of_type(body, G_VARIANT_TYPE("(ua{sv})"))) {
      guint32 code = 0;
      GVariant* results = nullptr;
      g_variant_get(body, "(u@a{sv})", &code, &results);
      // Only a few answers wait at any time; a flood is not kept.
      if (self->responses_.size() >= kMaxWaitingAnswers && !self->responses_.contains(path)) {
        g_variant_unref(results);
        return message;
      }
      // A new slot holds a null pointer. A second answer on the same path replaces the first,
      // whose results are released here.
      auto& slot = self->responses_[path];
      if (slot.second != nullptr) g_variant_unref(slot.second);
      slot = {code, results};
      self->answered_.notify_all();
    } else if (std::string_view(interface) == kShortcutsInterface &&
               std::string_view(member) == "Activated" && body != nullptr &&
               is_our_activation(body, self->session_)) {
      ++self->presses_;
      // The eventfd only signals that something waits: several presses add up to one readable
      // state, and the number comes from `presses_`.
      const uint64_t one = 1;
      (void)write(self->wake_, &one, sizeof one);
    }
    return message;
  }

  std::string session() {
    std::lock_guard lock(mutex_);
    return session_;
  }
  void set_session(std::string handle) {
    std::lock_guard lock(mutex_);
    session_ = std::move(handle);
  }

  // One portal request: the method's arguments are built around `options`
  // once its handle token is in; returns the results of a successful answer.
  template <class Build>
  Result<GVariant*> request(const char* method, GVariantBuilder* options, Build build) {
    // A fresh token for each request ("velix1", "velix2") gives each its own path, so a late
    // answer to one that timed out is not taken for this one's.
    const std::string token = "velix" + std::to_string(++requests_);
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    std::string expected = request_prefix_ + token;
    GError* error = nullptr;
    // build() ends the options builder, which cannot be added to afterwards. The reply holds only
    // the request's path.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortalName, kPortalPath, kShortcutsInterface, method, build(options),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr)
      return fail("the desktop portal refused " + std::string(method) + ": " + take_error(error));
    const char* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    std::string path = handle;
    g_variant_unref(reply);
    // Older portals chose the request's path themselves.
    if (!path.starts_with(request_prefix_))
      return fail("the desktop portal answered on a path not ours");

    // The answer may already be in the map, as it arrives on another thread. The predicate looks
    // there first, so a notification sent before this wait is not missed.
    std::unique_lock lock(mutex_);
    const bool answered =
        answered_.wait_for(lock, kResponseTimeout, [&] { return responses_.contains(path); });
    if (!answered) return fail("the desktop portal did not answer " + std::string(method));
    // This copies the pointer, and erasing the slot does not release it, so the map's reference
    // passes to this function and, on success, to the caller.
    auto [code, results] = responses_[path];
    responses_.erase(path);
    if (code != 0) {
      g_variant_unref(results);
      return fail(code == 1 ? "the desktop's dialog was cancelled"
                            : "the desktop portal could not " + std::string(method));
    }
    return results;
  }

  // Returns null on any failure, dropping the error text; otherwise the caller owns the results.
  GVariant* list_shortcuts() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    const std::string handle = session();
    auto listed = request("ListShortcuts", &options, [&](GVariantBuilder* options) {
      return g_variant_new("(oa{sv})", handle.c_str(), options);
    });
    return listed ? *listed : nullptr;
  }

  void close_session() {
    const std::string handle = session();
    if (handle.empty()) return;
    // Cleared before the call, so presses that arrive while Close runs no longer count. The
    // outcome of Close is not looked at: the next bind() creates a new session either way.
    set_session("");
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortalName, handle.c_str(), kSessionInterface, "Close", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  GDBusConnection* bus_;
  // The portal's unique bus name, fixed for the life of this object.
  const std::string owner_;
  const int wake_;
  std::string request_prefix_;
  guint filter_ = 0;
  uint64_t requests_ = 0;
  std::mutex mutex_;
  std::condition_variable answered_;
  // Request path to response code and results; each entry owns one reference to its results.
  std::map<std::string, std::pair<guint32, GVariant*>> responses_;
  // Empty while no session is open.
  std::string session_;
  int presses_ = 0;
};

// A call on the message bus itself.
GVariant* bus_call(GDBusConnection* bus, const char* method, GVariant* args, const char* type,
                   GError** error) {
  return g_dbus_connection_call_sync(bus, kBusName, kBusPath, kBusName, method, args,
                                     G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                     nullptr, error);
}

}  // namespace

// Once connected, each failure goes through give_up, which closes the connection; on success the
// Portal owns it. MESSAGE_BUS_CONNECTION makes GLib register with the bus, which assigns the
// unique name that Portal's constructor reads.
Result<std::unique_ptr<PortalHotkey>> PortalHotkey::open() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) return fail("no session bus: " + take_error(error));
  // A connection of its own: closing it ends the portal session.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) return fail("no session bus: " + take_error(error));
  auto give_up = [bus](std::string text) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return Result<std::unique_ptr<PortalHotkey>>::fail(std::move(text));
  };

  GVariant* version = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (version == nullptr)
    return give_up("the desktop portal has no GlobalShortcuts: " + take_error(error));
  // Get wraps the property in a variant, and "v" unpacks the inner value with a reference of its
  // own. Its type is checked before it is read as a number.
  GVariant* value = nullptr;
  g_variant_get(version, "(v)", &value);
  const bool usable =
      g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(value) >= 1;
  g_variant_unref(value);
  g_variant_unref(version);
  if (!usable) return give_up("the desktop portal's GlobalShortcuts has no usable version");

  // The portal's unique name: signals count only from it.
  GVariant* owner = bus_call(bus, "GetNameOwner", g_variant_new("(s)", kPortalName), "(s)", &error);
  // GetNameOwner starts no service itself, so it relies on the Get call above, which lets the bus
  // start the portal.
  if (owner == nullptr) return give_up("the desktop portal went away: " + take_error(error));
  const char* name = nullptr;
  g_variant_get(owner, "(&s)", &name);
  std::string owner_name = name;
  g_variant_unref(owner);
  // The bus delivers broadcast signals only to connections with a matching rule. Both rules are in
  // place before the first request, so its answer cannot be missed.
  for (const char* member : {"Response", "Activated"}) {
    const std::string rule =
        std::string("type='signal',sender='") + kPortalName + "',member='" + member + "'";
    GVariant* added = bus_call(bus, "AddMatch", g_variant_new("(s)", rule.c_str()), "()", &error);
    if (added == nullptr)
      return give_up("the session bus refused a match rule: " + take_error(error));
    g_variant_unref(added);
  }
  // Must be non-blocking, since take_presses() reads it even when no press has come.
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return give_up("no eventfd for the portal's presses");
  return std::unique_ptr<PortalHotkey>(std::make_unique<Portal>(bus, std::move(owner_name), wake));
}

// The modifiers come in a fixed order: Ctrl, Super and PageUp give "CTRL+LOGO+Page_Up".
std::string portal_trigger(const KeyCombo& combo) {
  std::string out;
  if (combo.ctrl) out += "CTRL+";
  if (combo.alt) out += "ALT+";
  if (combo.shift) out += "SHIFT+";
  if (combo.super) out += "LOGO+";
  return out + keysym_name(combo.key);
}

std::optional<KeyCombo> combo_from_trigger_description(std::string_view text) {
  // Qt's names where they differ from ours.
  static const std::map<std::string, std::string, std::less<>> renamed = {{"Meta", "Super"},
                                                                          {"PgUp", "PageUp"},
                                                                          {"PgDown", "PageDown"},
                                                                          {"Ins", "Insert"},
                                                                          {"Del", "Delete"}};
  std::string ours;
  while (!text.empty()) {
    // Searching from index 1 lets a plus sign be a key itself: "Ctrl++" splits into "Ctrl" and
    // "+". "Meta+Ctrl+PgUp" becomes "Super+Ctrl+PageUp", which parse_key_combo then judges.
    const auto plus = text.find('+', 1);
    std::string_view word = text.substr(0, plus);
    auto found = renamed.find(word);
    if (!ours.empty()) ours += '+';
    ours += found != renamed.end() ? found->second : std::string(word);
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return parse_key_combo(ours);
}

Status portal_binding_status(GVariant* results, const KeyCombo& wanted) {
  GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (list == nullptr) return fail("the desktop portal bound no shortcut");
  // Unset means our shortcut is absent or has no description; set but empty means it is registered
  // without a key. The two get different messages.
  std::optional<std::string> trigger;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* id = nullptr;
  GVariant* props = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
    const char* text = nullptr;
    if (std::string_view(id) == kPortalShortcutId &&
        g_variant_lookup(props, "trigger_description", "&s", &text)) {
      trigger = text;
    }
    g_variant_unref(props);
  }
  g_variant_unref(list);
  if (!trigger) return fail("the desktop portal bound no shortcut");
  if (trigger->empty()) {
    return fail("the desktop gave it no key; set one in the desktop's shortcut settings");
  }
  // A description may list several keys, ", " between them.
  std::string_view rest = *trigger;
  // One matching key is enough: with "Ctrl+T, Meta+F5" either combination succeeds. A description
  // that cannot be parsed gives nothing, which never equals `wanted`.
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    if (combo_from_trigger_description(rest.substr(0, comma)) == wanted) return {};
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  return fail("the desktop keeps " + *trigger +
              " for it; change it in the desktop's shortcut settings");
}

bool is_our_activation(GVariant* body, std::string_view session) {
  // Without an open session no press counts. The type check also makes the two child reads below
  // fit the body.
  if (session.empty() || !g_variant_is_of_type(body, G_VARIANT_TYPE("(osta{sv})"))) return false;
  const char* handle = nullptr;
  const char* id = nullptr;
  g_variant_get_child(body, 0, "&o", &handle);
  g_variant_get_child(body, 1, "&s", &id);
  return session == handle && std::string_view(id) == kPortalShortcutId;
}

}  // namespace velix::platform
