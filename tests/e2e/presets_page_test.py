"""End-to-end test of the bundle picker in the real program: picking a bundle on
the Presets page of the settings window changes what the overlay draws where the
trail is. The pointer circles a spot the settings window never covers; the trail
there is the default green-cyan before the pick and the bundle's violet after it.

Frames are presented in software here and are slow: every check polls with a
generous time-out and none measures time."""

import json
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import Desktop, Velix, wait_until
from render_test import TRAIL_GAIN, circle_path, grab
from xorg import free_display_in

DISPLAYS = (150, 159)
# Right of a 960 px wide settings window, whether it sits centred or at the
# top-left corner of the screen.
SPOT = (1700, 780)
BOX = 170
BUNDLE = "Nebula Solo"
CARD = f"Apply {BUNDLE} bundle with 1 trails"

FIND_BUTTON = """
const byText = (text) => [...document.querySelectorAll("button")].find(
  (b) => b.textContent.trim() === text);
const byLabel = (label) => document.querySelector(`[aria-label="${label}"]`);
"""


def trail_colours(shot, before):
    """Pixels that moved toward the default #00ffc8 trail since `before` (green and
    blue up against red), and pixels that moved toward a violet one (blue up
    against green)."""
    default = violet = 0
    for i in range(0, len(shot.data), 3):
        r, g, b = shot.data[i], shot.data[i + 1], shot.data[i + 2]
        r0, g0, b0 = before.data[i], before.data[i + 1], before.data[i + 2]
        if (g - r) - (g0 - r0) > TRAIL_GAIN and (b - r) - (b0 - r0) > TRAIL_GAIN // 2:
            default += 1
        if (b - g) - (b0 - g0) > TRAIL_GAIN and b - b0 > TRAIL_GAIN:
            violet += 1
    return default, violet


class PresetsPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start = int(free_display_in(*DISPLAYS)[1:])
        cls.desktop = Desktop(1920, 1080, start=start)
        cls.velix = None
        try:
            cls.velix = Velix(cls.desktop).start()
            cls.velix.wait_trace("setup: complete", timeout=60)
            wait_until(lambda: cls.desktop.window_by_role("overlay"), what="overlay window")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.velix:
            cls.velix.cleanup()
        if cls.desktop:
            cls.desktop.close()

    def page(self, script):
        return self.velix.eval("main", FIND_BUTTON + script)

    def open_presets(self):
        wait_until(lambda: self.page('return !!byText("Presets");'), 30, 0.2, what="section bar")
        self.page('byText("Presets").click(); return true;')
        wait_until(lambda: self.page('return !!byText("1-Trail");'), 30, 0.2, what="Presets page")
        self.page('byText("1-Trail").click(); return true;')
        wait_until(lambda: self.page(f"return !!byLabel({json.dumps(CARD)});"), 30, 0.2,
                   what=f"the card of {BUNDLE}")

    def test_picking_a_bundle_changes_the_overlay_trail(self):
        self.open_presets()
        cx, cy = SPOT
        rect = (cx - BOX, cy - BOX, 2 * BOX, 2 * BOX)
        # The picture with the trail away from the spot.
        self.desktop.run(["xdotool", "mousemove", "300", "150"])
        time.sleep(3)
        empty = grab(self.desktop, [rect])[0]

        moving = threading.Event()
        moving.set()

        def move():
            while moving.is_set():
                self.desktop.run(circle_path(cx, cy), check=False)

        mover = threading.Thread(target=move, daemon=True)
        mover.start()
        try:
            def default_trail():
                default, violet = trail_colours(grab(self.desktop, [rect])[0], empty)
                return default > 100 and violet < default // 10
            wait_until(default_trail, 90, 0.3, what="the default trail around the spot")

            self.page(f"byLabel({json.dumps(CARD)}).click(); return true;")
            stored = self.page('return JSON.parse(localStorage.getItem("velix-trails"))[0].name;')
            self.assertEqual(stored, "Nebula Whisper")

            def bundle_trail():
                default, violet = trail_colours(grab(self.desktop, [rect])[0], empty)
                return violet > 100 and default < violet // 2
            wait_until(bundle_trail, 90, 0.3, what=f"the {BUNDLE} trail around the spot")
        finally:
            moving.clear()
            mover.join(30)
        # The card's button covers it; the card around it is marked.
        applied = self.page(f'return byLabel({json.dumps(CARD)}).closest(".card")'
                            '.classList.contains("applied");')
        self.assertTrue(applied)


if __name__ == "__main__":
    unittest.main()
