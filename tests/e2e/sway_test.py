"""A wlroots Wayland session: headless sway with XWayland. sway tells no client
where its pointer is, so Velix has XWayland's pointer only: the trail follows it
over X11 windows and rests over native Wayland windows, and the settings window
says so. The overlays are layer-shell surfaces that take no input, so the
native window under them keeps the pointer."""

import unittest

from desktop import VELIX, Velix, wait_until
from kwin_test import RECORD, overlay_moves, try_eval
from wayland_desktop import SwaySession, native_origin, sway_available

NATIVE_W, NATIVE_H = 640, 480
X11_W, X11_H = 400, 300

NOTICES = """
const text = (id) => document.querySelector(`[data-testid="${id}"]`)?.textContent.trim();
const pointer = text("pointer-notice"), hotkey = text("hotkey-notice");
return pointer && hotkey ? [pointer, hotkey] : null;
"""


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(sway_available(), "sway, dbus-daemon, Xwayland, xhost, the input helper "
                     "or the test user is missing")
class SwayPointerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = SwaySession()
        try:
            # First: the seat has a pointer only once the virtual one exists.
            cls.pointer = cls.session.pointer()
            cls.native = cls.session.native_window(NATIVE_W, NATIVE_H)
            cls.session.x11_window()
            cls.origin = cls._native_origin()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    @classmethod
    def _native_origin(cls):
        """Where the native window's drawing area starts (the window may draw
        its own title bar), from where a motion well inside it lands."""
        x, y = SwaySession.native_origin[0] + 300, SwaySession.native_origin[1] + 240
        return native_origin(cls.native, cls.pointer, (x, y), (x + 10, y + 5))

    def over_native(self):
        x, y = self.origin
        return [(x + 80 + 50 * i, y + 100 + 30 * i) for i in range(6)]

    def over_x11(self):
        x, y = SwaySession.x11_origin
        return [(x + 60 + 40 * i, y + 60 + 25 * i) for i in range(6)]

    def move_over_native(self, x, y):
        """Moves the pointer and waits until the native window reports the motion
        at that point (its own coordinates)."""
        ox, oy = self.origin
        count = len(self.native.events("motion"))
        self.pointer.move(x, y)
        wait_until(lambda: (x - ox, y - oy) in self.native.events("motion")[count:], 30,
                   what=f"the native window's motion at {(x, y)}")

    def sweep_x11(self, velix, path):
        """Each point over the X11 window must come out of the cursor feed."""
        for x, y in path:
            self.pointer.move(x, y)
            wait_until(lambda p=(x, y): p in overlay_moves(velix, "overlay"), 20,
                       what=f"cursor-move at {(x, y)}")

    def test_the_trail_follows_over_x11_windows_and_rests_over_native_ones(self):
        velix = Velix(self.session)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace("setup: complete", timeout=90)
        velix.wait_settings_page(60)
        self.assertIn("cursor feed: pointer source: XWayland", velix.trace())
        self.assertIn("[shell] overlays: layer-shell surfaces on the Wayland display",
                      velix.stderr())
        # The System card says why the trail rests over native windows, and
        # that the hotkey needs an X11 window's focus.
        self.assertEqual(velix.request("main", {"kind": "invoke", "cmd": "get_session_kind",
                                                "args": {}}), {"kind": "wayland", "hotkeyGlobal": False})
        pointer, hotkey = wait_until(lambda: try_eval(velix, "main", NOTICES), 30,
                                     what="the System card's notices")
        self.assertIn("Over native Wayland windows the trail rests", pointer)
        self.assertIn("the hotkey works only while an X11 window has focus", hotkey)
        velix.window_op("main", "hide")
        wait_until(lambda: try_eval(velix, "overlay", RECORD), 60, 0.2, what="the overlay page")

        x11_path = self.over_x11()
        self.sweep_x11(velix, x11_path)
        last_x11 = x11_path[-1]

        # Over the native window, which keeps the pointer and the clicks under
        # the overlay, the feed stays where the pointer left the X11 window.
        seen = len(overlay_moves(velix, "overlay"))
        presses = len(self.native.events("press"))
        releases = len(self.native.events("release"))
        native_path = self.over_native()
        for x, y in native_path:
            self.move_over_native(x, y)
        self.pointer.click()
        wait_until(lambda: len(self.native.events("press")) > presses
                   and len(self.native.events("release")) > releases, 20,
                   what="the native window's click")
        ox, oy = self.origin
        self.assertEqual(self.native.events("press")[-1],
                         (native_path[-1][0] - ox, native_path[-1][1] - oy))
        # The feed sends its resting position again while it rests.
        wait_until(lambda: len(overlay_moves(velix, "overlay")) >= seen + 2, 20,
                   what="cursor-move while the pointer is over the native window")
        self.assertEqual(set(overlay_moves(velix, "overlay")[seen:]), {last_x11})

        # Back over the X11 window, the trail follows again.
        self.sweep_x11(velix, self.over_x11()[:3])


if __name__ == "__main__":
    unittest.main()
