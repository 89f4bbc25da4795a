#pragma once

// The Velix extension of GNOME Shell, which sends the shell's pointer to the
// cursor feed (see cursor.h). Velix installs it system-wide; each user enables
// it once, which the settings window offers to do.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace velix::platform {

inline constexpr const char* kGnomeExtensionUuid = "velix-pointer@velix.io";

// Whether the session is a GNOME Wayland session: a Wayland session (see
// is_wayland_session) whose XDG_CURRENT_DESKTOP (a colon-separated list, may be
// null) names GNOME.
bool is_gnome_wayland_session(const char* wayland_display, const char* session_type,
                              const char* current_desktop);

struct GnomeExtensionStatus {
  // The shell knows the extension (it is installed where the shell looks).
  bool installed = false;
  bool enabled = false;
  // Installed but the shell could not run it (an error, a shell too new or
  // too old), in the shell's words; empty otherwise.
  std::string problem;
};

// The extension's state as GNOME Shell reports it on the session bus; fails
// when the shell does not answer.
Result<GnomeExtensionStatus> gnome_extension_status();

// Asks GNOME Shell to enable the extension for this user; the state after.
Result<GnomeExtensionStatus> enable_gnome_extension();

// The state from GetExtensionInfo's "state" and "error" entries (state absent:
// the shell does not know the extension).
GnomeExtensionStatus gnome_extension_status_from(bool has_state, double state,
                                                 std::string_view error);

}  // namespace velix::platform
