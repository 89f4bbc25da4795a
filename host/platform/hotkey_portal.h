#pragma once

// The global key combination through the desktop portal's GlobalShortcuts
// interface (org.freedesktop.portal.GlobalShortcuts), for Wayland sessions:
// XWayland hands a grabbed key to Velix only while an X11 window has the
// keyboard, the desktop's own shortcut service sees every key.
//
// The portal keeps one shortcut for Velix, "toggle-overlays", in a session
// created with the combination as its preferred key. The desktop owns the key
// from then on: once it has bound one (or the user changed it in the desktop's
// shortcut settings), asking for another combination does not move it, and
// the status says so.

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_combo.h"
#include "shell/result.h"

namespace velix::platform {

inline constexpr const char* kPortalShortcutId = "toggle-overlays";

class PortalHotkey {
 public:
  // Connects to the session bus and checks that the portal offers
  // GlobalShortcuts; fails saying why not.
  static Result<std::unique_ptr<PortalHotkey>> open();
  virtual ~PortalHotkey() = default;

  // Binds the combination (nothing: closes the session, no key). Blocks until
  // the portal answers or a time limit passes.
  virtual Status bind(const std::optional<KeyCombo>& combo) = 0;
  // Readable while presses wait to be taken.
  [[nodiscard]] virtual int wake_fd() const = 0;
  // The presses that arrived since the last call.
  virtual int take_presses() = 0;
};

// The portal's spelling of a combination for "preferred_trigger" (the XDG
// shortcut form: "CTRL+ALT+SHIFT+t").
std::string portal_trigger(const KeyCombo& combo);

// The combination a desktop's description of a key names ("Ctrl+Alt+Shift+T",
// "Meta+Ctrl+PgUp"), or nothing when it names none this program knows.
std::optional<KeyCombo> combo_from_trigger_description(std::string_view text);

// Whether the portal's results (an a{sv} with "shortcuts" a(sa{sv})) bind our
// shortcut to `wanted`; the failure says what the desktop did instead.
Status portal_binding_status(GVariant* results, const KeyCombo& wanted);

// Whether an Activated signal's body names our shortcut in `session`.
bool is_our_activation(GVariant* body, std::string_view session);

}  // namespace velix::platform
