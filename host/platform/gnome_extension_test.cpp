/*
 * Checks the two GNOME functions that need no running shell: the session test and the mapping from
 * state numbers to a status. Each test walks a table whose rows hold the inputs and the expected
 * result.
 */
#include "platform/gnome_extension.h"

#include <gtest/gtest.h>

namespace velix::platform {
namespace {

TEST(GnomeSession, IsAWaylandSessionWhoseDesktopListNamesGnome) {
  struct Case {
    const char* wayland_display;
    const char* session_type;
    const char* desktop;
    bool gnome;
  };
  // Either the display or the session type is enough to make the session a Wayland one: the second
  // row has no display, the third no type. An empty display counts as none. The desktop list is
  // then searched entry by entry.
  for (const Case& c : {
           Case{"wayland-0", "wayland", "GNOME", true},
           Case{nullptr, "wayland", "ubuntu:GNOME", true},
           Case{"wayland-0", nullptr, "GNOME:GNOME-Classic", true},
           // X11 sessions of GNOME have their own pointer.
           Case{nullptr, "x11", "GNOME", false},
           Case{"", nullptr, "GNOME", false},
           Case{"wayland-0", "wayland", "KDE", false},
           Case{"wayland-0", "wayland", nullptr, false},
           Case{"wayland-0", "wayland", "", false},
           // Only a whole entry counts.
           Case{"wayland-0", "wayland", "GNOME-Flashback", false},
           Case{"wayland-0", "wayland", "NOTGNOME:Unity", false},
           Case{"wayland-0", "wayland", "Unity:", false},
       }) {
    EXPECT_EQ(is_gnome_wayland_session(c.wayland_display, c.session_type, c.desktop), c.gnome)
        << (c.desktop != nullptr ? c.desktop : "(null)") << " "
        << (c.session_type != nullptr ? c.session_type : "(null)");
  }
}

TEST(GnomeExtensionState, FollowsTheShellsStateNumbers) {
  struct Case {
    bool has_state;
    double state;
    const char* error;
    bool installed;
    bool enabled;
    const char* problem;
  };
  // States 2, 6 and 8 give an installed extension that is neither enabled nor in trouble. Only 3
  // and 4 set a problem: 3 passes on the shell's own text, while 4 comes with none and gets the
  // stock sentence.
  for (const Case& c : {
           Case{false, 0, "", false, false, ""},  // the shell does not know it
           Case{true, 99, "", false, false, ""},  // uninstalled
           Case{true, 1, "", true, true, ""}, Case{true, 2, "", true, false, ""},
           Case{true, 6, "", true, false, ""},  // found, not yet enabled
           Case{true, 3, "TypeError: x is undefined", true, false, "TypeError: x is undefined"},
           Case{true, 4, "", true, false, "GNOME Shell cannot run it"},  // out of date
           Case{true, 8, "", true, false, ""},  // being enabled (GNOME 45+)
       }) {
    const GnomeExtensionStatus status = gnome_extension_status_from(c.has_state, c.state, c.error);
    EXPECT_EQ(status.installed, c.installed) << c.state;
    EXPECT_EQ(status.enabled, c.enabled) << c.state;
    EXPECT_EQ(status.problem, c.problem) << c.state;
  }
}

}  // namespace
}  // namespace velix::platform
