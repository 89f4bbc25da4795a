"""End-to-end test of how the overlay reaches the screen, read from screenshots
of the composited root window: the desktop under the overlay shows through
unchanged, a trail that was drawn and then moved away leaves no trace, and a
switched-off overlay leaves the screen exactly as it was without it.

Every check is made once, after the overlay page has drawn the frames the
picture needs (a trail of 24 points takes 24 frames to leave a spot), however
long those take: a picture that is right only seconds later fails."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import Desktop, Velix, wait_until
from render_test import circle_path, grab
from xorg import SYSTEM_PYTHON, free_display_in

DISPLAYS = (70, 79)
# A backdrop window in a colour the default trail (#00ffc8, drawn additively)
# visibly changes: the overlay must leave it exactly as it is.
BACKDROP = (1100, 500, 600, 400)
BACKDROP_COLOUR = "#3060a0"
CENTRE = (BACKDROP[0] + 300, BACKDROP[1] + 200)
AWAY = (300, 200)
# Per channel: what a screenshot may differ by without anything drawn there.
TOLERANCE = 2
# For a trail to leave a spot: frames for its 24 points to move on, and the
# trail's own time for the sparks it flung there to fade (they live up to 2 s).
SETTLE_DRAWN = 60
SETTLE_MS = 2500

WINDOW = """\
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
x, y, w, h = map(int, sys.argv[1:5])
css = Gtk.CssProvider()
css.load_from_data(("window { background-color: %s; }" % sys.argv[5]).encode())
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, 600)
win = Gtk.Window(title="velix-backdrop")
win.set_decorated(False)
win.set_default_size(w, h)
win.move(x, y)
win.connect("map-event", lambda *a: print("mapped", flush=True))
win.show_all()
Gtk.main()
"""


def differing(shot, before, limit=None):
    """Pixels whose colour differs from `before` by more than the tolerance,
    counted up to `limit`."""
    a, b = shot.data, before.data
    if a == b:
        return 0
    n = 0
    for i in range(0, len(a), 3):
        if (abs(a[i] - b[i]) > TOLERANCE or abs(a[i + 1] - b[i + 1]) > TOLERANCE
                or abs(a[i + 2] - b[i + 2]) > TOLERANCE):
            n += 1
            if limit is not None and n >= limit:
                break
    return n


class PresentTest(unittest.TestCase):
    desktop = None
    velix = None
    backdrop = None

    @classmethod
    def setUpClass(cls):
        start = int(free_display_in(*DISPLAYS)[1:])
        cls.desktop = Desktop(1920, 1080, start=start)
        try:
            cls.backdrop = cls.desktop._spawn([SYSTEM_PYTHON, "-c", WINDOW, *map(str, BACKDROP),
                                               BACKDROP_COLOUR])
            cls.park(*AWAY)
            # The desktop as it is without the program: the backdrop and the
            # bare screen around it.
            time.sleep(1)
            wait_until(lambda: cls.backdrop_shown(), 30, 0.5, what="the backdrop window")
            cls.before = grab(cls.desktop, [BACKDROP, (0, 0, 1920, 1080)])
            cls.velix = Velix(cls.desktop).start()
            cls.velix.wait_trace("setup: complete", timeout=60)
            wait_until(lambda: cls.desktop.window_by_role("overlay"), 30, what="overlay window")
            cls.velix.hide_settings_window()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.velix:
            cls.velix.cleanup()
        if cls.desktop:
            cls.desktop.close()

    @classmethod
    def park(cls, x, y):
        cls.desktop.run(["xdotool", "mousemove", str(x), str(y)])

    @classmethod
    def backdrop_shown(cls):
        shot = grab(cls.desktop, [(CENTRE[0], CENTRE[1], 1, 1)])[0]
        return shot.rgb(*CENTRE) == (0x30, 0x60, 0xa0)

    def shows_backdrop_unchanged(self):
        return differing(grab(self.desktop, [BACKDROP])[0], self.before[0], 1) == 0

    def draw_over_backdrop(self):
        """Moves the pointer once round the backdrop's centre: the trail shows there."""
        self.desktop.run(circle_path(*CENTRE))
        self.velix.wait_frames(2)
        self.assertGreaterEqual(differing(grab(self.desktop, [BACKDROP])[0], self.before[0], 500),
                                500, "the trail over the backdrop")

    def test_1_desktop_shows_through_and_a_trail_moved_away_leaves_nothing(self):
        # With the trail away, the overlay over the backdrop changes no pixel.
        self.velix.wait_frames(SETTLE_DRAWN, kind="drawn", simulated_ms=SETTLE_MS)
        self.assertTrue(self.shows_backdrop_unchanged(), "the backdrop through the overlay")
        self.draw_over_backdrop()
        # Moved away, the trail takes everything it drew with it.
        self.park(*AWAY)
        self.velix.wait_frames(SETTLE_DRAWN, kind="drawn", simulated_ms=SETTLE_MS)
        self.assertTrue(self.shows_backdrop_unchanged(), "the backdrop with no trace of the trail")

    def test_2_switched_off_overlay_is_fully_clear(self):
        self.draw_over_backdrop()
        self.park(*CENTRE)
        overlay = self.desktop.window_by_role("overlay")
        self.velix.request("main", {"kind": "invoke", "cmd": "set_overlay_enabled",
                                    "args": {"enabled": False}})
        # Off, the overlay is taken off the screen, which is then as it was
        # before the program started.
        wait_until(lambda: self.desktop.attrs(overlay).get("map_state") != "viewable", 30, 0.1,
                   what="the overlay off the screen")
        # The compositing manager repaints the screen once the window is gone.
        wait_until(lambda: differing(grab(self.desktop, [(0, 0, 1920, 1080)])[0],
                                     self.before[1], 1) == 0,
                   5, 0.2, what="the screen as it was without the overlay")
        # Back on with the pointer away, the trail resumes where it was and
        # follows the pointer out, leaving nothing of the old picture behind.
        self.park(*AWAY)
        self.velix.request("main", {"kind": "invoke", "cmd": "set_overlay_enabled",
                                    "args": {"enabled": True}})
        wait_until(lambda: self.desktop.attrs(overlay).get("map_state") == "viewable", 30, 0.1,
                   what="the overlay mapped again")
        self.velix.wait_frames(SETTLE_DRAWN, kind="drawn", simulated_ms=SETTLE_MS)
        self.assertTrue(self.shows_backdrop_unchanged(), "the backdrop after switching on")


if __name__ == "__main__":
    unittest.main()
