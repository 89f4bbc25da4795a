"""A GNOME Wayland session: headless GNOME Shell 43 with XWayland. Velix runs on
XWayland (mutter has no layer-shell), a native Wayland window fills part of the
screen, and the shell's own pointer moves over it. XWayland's pointer stops at the
native window's edge; the shell's, sent by the Velix extension, does not."""

import unittest

from desktop import ROOT, VELIX, Velix, wait_until
from kwin_test import RECORD, overlay_moves, try_eval
from wayland_desktop import (GNOME_EXTENSION, DBusError, GnomeSession, gnome_shell_available,
                             move_and_wait, native_origin)

NATIVE_W, NATIVE_H = 800, 500


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(gnome_shell_available(), "gnome-shell, dbus-daemon, Xwayland or unshare "
                     "is missing")
class GnomePointerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = GnomeSession()
        try:
            cls.native = cls.session.native_window(NATIVE_W, NATIVE_H)
            cls.pointer = cls.session.pointer()
            cls.origin = cls._native_origin()
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    @classmethod
    def _native_origin(cls):
        # Centred on 1280 x 720, the window always holds the two points.
        return native_origin(cls.native, cls.pointer)

    def start_velix(self, extension_enabled, hide_settings=True):
        self.session.set_extension(extension_enabled)
        velix = Velix(self.session)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace("setup: complete", timeout=90)
        velix.wait_settings_page(60)
        if hide_settings:
            # The settings window is an X11 window: out of the pointer's way.
            velix.window_op("main", "hide")
        wait_until(lambda: try_eval(velix, "overlay", RECORD), 60, 0.2, what="the overlay page")
        return velix

    @staticmethod
    def command(velix, cmd):
        """A command of the settings window, as its page sends it."""
        return velix.request("main", {"kind": "invoke", "cmd": cmd, "args": {}})

    def wait_source(self, velix, source):
        wait_until(lambda: self.command(velix, "get_pointer_source")["source"] == source, 30,
                   what=f"the pointer source {source}")

    def path_over_native(self):
        ox, oy = self.origin
        return [(ox + 100 + 60 * i, oy + 120 + 25 * i) for i in range(8)]

    def sweep(self, velix, path):
        """Moves the pointer along `path`; each point must come out of the cursor
        feed before the next move."""
        for x, y in path:
            self.pointer.move(x, y)
            wait_until(lambda p=(x, y): p in overlay_moves(velix, "overlay"), 20,
                       what=f"cursor-move at {(x, y)}")

    def subscribers(self):
        """The connections the extension sends the pointer to."""
        return self.session.eval(
            f"[...Main.extensionManager.lookup('{GNOME_EXTENSION}').stateObj"
            "._subscribers.keys()]")

    def test_the_trail_follows_the_shells_pointer_over_a_native_window(self):
        velix = self.start_velix(extension_enabled=True)
        self.assertIn("cursor feed: pointer source: GNOME Shell extension", velix.trace())
        self.assertIn("[shell] overlays: XWayland windows", velix.stderr())
        path = self.path_over_native()
        self.sweep(velix, path)
        # The orb, drawn over the native window, in the shell's own picture.
        x, y = path[-1]
        shot = wait_until(lambda: self._orb_near(x, y), 60, 0.2, what="the orb in a screenshot")
        out = ROOT / "build" / "test-results" / "gnome"
        out.mkdir(parents=True, exist_ok=True)
        shot.save_png(out / "trail-over-native-window.png")
        # Velix leaves the extension's list when it ends.
        self.assertEqual(len(self.subscribers()), 1)
        velix.cleanup()
        wait_until(lambda: self.subscribers() == [], 20, what="the extension to forget Velix")

    def test_a_native_window_under_the_drawing_overlay_keeps_the_pointer(self):
        velix = self.start_velix(extension_enabled=True)
        ox, oy = self.origin
        presses, releases = len(self.native.events("press")), len(self.native.events("release"))
        # The overlay draws the trail all along the way: every picture it sends
        # is one where the native window must still get the pointer.
        path = self.path_over_native()
        for x, y in path:
            move_and_wait(self.native, self.pointer, self.origin, x, y)
            wait_until(lambda p=(x, y): p in overlay_moves(velix, "overlay"), 20,
                       what=f"cursor-move at {(x, y)}")
        self.pointer.click()
        wait_until(lambda: len(self.native.events("press")) > presses
                   and len(self.native.events("release")) > releases, 20,
                   what="the native window's click")
        self.assertEqual(self.native.events("press")[-1], (path[-1][0] - ox, path[-1][1] - oy))

    def test_the_settings_window_enables_the_extension_and_the_feed_follows_it(self):
        velix = self.start_velix(extension_enabled=False, hide_settings=False)
        # Without the extension there is XWayland's pointer only.
        self.assertIn("cursor feed: pointer source: XWayland", velix.trace())
        self.assertIn("the Velix extension is not enabled", velix.trace())
        self.assertEqual(self.command(velix, "get_gnome_extension"),
                         {"gnome": True, "installed": True, "enabled": False, "problem": ""})
        self.assertEqual(self.command(velix, "get_pointer_source"),
                         {"source": "XWayland", "restsOverNativeWindows": True})
        # Meanwhile the overlays stay hidden: drawing, they would take the
        # pointer from every native window.
        velix.wait_trace("desktop_rules: hiding overlay (native windows would lose the pointer "
                         "until the Velix extension runs in GNOME Shell)")
        wait_until(lambda: velix.window_op("overlay", "isVisible") is False, 20,
                   what="the overlay hidden")
        # The System card's button, while Velix runs: the feed takes the shell's
        # pointer at once.
        self.command(velix, "enable_gnome_extension")
        wait_until(lambda: self.session.extension_state() == 1, 30, what="the extension enabled")
        velix.wait_trace("the Velix extension was enabled")
        self.pointer.move(*self.path_over_native()[0])
        self.wait_source(velix, "GNOME Shell extension")
        self.assertEqual(self.command(velix, "get_gnome_extension")["enabled"], True)
        velix.wait_trace("desktop_rules: showing overlay (no rule applies)")
        wait_until(lambda: velix.window_op("overlay", "isVisible") is True, 20,
                   what="the overlay shown")
        # Disabled again: XWayland's pointer is back.
        self.session.set_extension(False)
        velix.wait_trace("the Velix extension was disabled")
        self.wait_source(velix, "XWayland")
        wait_until(lambda: velix.window_op("overlay", "isVisible") is False, 20,
                   what="the overlay hidden again")

    def test_only_the_shell_may_move_the_pointer_and_a_malformed_move_is_dropped(self):
        velix = self.start_velix(extension_enabled=True)
        name = wait_until(lambda: (self.subscribers() or [None])[0], 30, what="Velix's bus name")
        with self.assertRaises(DBusError) as refused:
            self.session.dbus_call(name, "/io/velix/Pointer", "io.velix.Pointer", "Move",
                                   "(iiii)", (11, 22, 1280, 720))
        self.assertIn("only the compositor", str(refused.exception))
        velix.wait_trace("cursor feed: refused 1 call(s) from other clients, dropped 0")
        # From the shell's own connection, but not a move Velix understands.
        self.session.eval(
            f"imports.gi.Gio.DBus.session.call('{name}', '/io/velix/Pointer', "
            "'io.velix.Pointer', 'Move', new imports.gi.GLib.Variant('(ii)', [33, 44]), null, "
            "imports.gi.Gio.DBusCallFlags.NONE, -1, null, null); true")
        velix.wait_trace("cursor feed: refused 1 call(s) from other clients, dropped 1 malformed")
        self.sweep(velix, self.path_over_native()[:1])
        moves = overlay_moves(velix, "overlay")
        self.assertNotIn((11, 22), moves)
        self.assertNotIn((33, 44), moves)

    def _orb_near(self, x, y, radius=100):
        shot = self.session.screenshot()
        background = shot.pixel(self.origin[0] + 5, self.origin[1] + NATIVE_H - 5)
        changed = 0
        for py in range(y - radius, y + radius + 1, 2):
            for px in range(x - radius, x + radius + 1, 2):
                if sum(abs(a - b) for a, b in zip(shot.pixel(px, py), background)) > 60:
                    changed += 1
        return shot if changed >= 20 else None


if __name__ == "__main__":
    unittest.main()
