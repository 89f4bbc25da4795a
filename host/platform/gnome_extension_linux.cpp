/*
 * Asks GNOME Shell over the session bus for the extension's state, and asks it to turn the
 * extension on. Both requests go through shell_call, which blocks for the answer and hands the
 * reply to its caller to release. gnome_extension_status_from turns the raw entries into a status
 * without touching the bus.
 */
#include <gio/gio.h>

#include <string>

#include "platform/cursor.h"
#include "platform/gnome_extension.h"

namespace velix::platform {

namespace {

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kShellPath = "/org/gnome/Shell";
constexpr const char* kExtensionsInterface = "org.gnome.Shell.Extensions";
// The settings window waits for the answer: a shell that does not answer soon
// is reported as not answering.
constexpr int kCallTimeoutMs = 3000;

// GNOME Shell's ExtensionState values; the others (disabled, initialised,
// and the enabling and disabling of newer shells) need nothing said.
constexpr double kEnabled = 1;
constexpr double kError = 3;
constexpr double kOutOfDate = 4;
constexpr double kUninstalled = 99;

// The caller owns the returned reply and must unref it. GDBus reports a reply of another type than
// `reply_type` as an error, so callers unpack it without checking its shape.
Result<GVariant*> shell_call(const char* method, GVariant* args, const char* reply_type) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (bus == nullptr) {
    std::string text = failure->message;
    g_error_free(failure);
    return fail("no session bus: " + text);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kShellName, kShellPath, kExtensionsInterface, method, args, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
  g_object_unref(bus);
  if (reply == nullptr) {
    std::string text = failure->message;
    g_error_free(failure);
    return fail("GNOME Shell did not answer: " + text);
  }
  return reply;
}

}  // namespace

bool is_gnome_wayland_session(const char* wayland_display, const char* session_type,
                              const char* current_desktop) {
  if (!is_wayland_session(wayland_display, session_type) || current_desktop == nullptr) {
    return false;
  }
  std::string_view rest(current_desktop);
  while (!rest.empty()) {
    // On the last entry `colon` is npos and substr takes all that is left: "ubuntu:GNOME" is
    // compared as "ubuntu", then as "GNOME".
    const auto colon = rest.find(':');
    if (rest.substr(0, colon) == "GNOME") return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

GnomeExtensionStatus gnome_extension_status_from(bool has_state, double state,
                                                 std::string_view error) {
  GnomeExtensionStatus status;
  if (!has_state || state == kUninstalled) return status;
  status.installed = true;
  status.enabled = state == kEnabled;
  // `problem` is never left empty for these two states, so a caller can tell a failure from a
  // plain disabled extension by the text alone.
  if (state == kError || state == kOutOfDate) {
    status.problem = error.empty() ? "GNOME Shell cannot run it" : std::string(error);
  }
  return status;
}

Result<GnomeExtensionStatus> gnome_extension_status() {
  auto reply = shell_call("GetExtensionInfo", g_variant_new("(s)", kGnomeExtensionUuid), "(a{sv})");
  if (!reply) return fail(reply.error());
  GVariant* info = g_variant_get_child_value(*reply, 0);
  double state = 0;
  // The lookup also fails when the entry is not a double, which then counts as a shell that does
  // not know the extension.
  const bool has_state = g_variant_lookup(info, "state", "d", &state) != 0;
  const gchar* error = nullptr;
  // "&s" borrows the text from `info`, so the status must copy it before `info` is released below.
  if (g_variant_lookup(info, "error", "&s", &error) == 0) error = nullptr;
  GnomeExtensionStatus status =
      gnome_extension_status_from(has_state, state, error != nullptr ? error : "");
  g_variant_unref(info);
  g_variant_unref(*reply);
  return status;
}

Result<GnomeExtensionStatus> enable_gnome_extension() {
  auto reply = shell_call("EnableExtension", g_variant_new("(s)", kGnomeExtensionUuid), "(b)");
  if (!reply) return fail(reply.error());
  g_variant_unref(*reply);
  // The shell answers before the extension runs; its state says how it went.
  return gnome_extension_status();
}

}  // namespace velix::platform
