"""End-to-end test of the overlay window's own pixels (what `xwd -id` reads):
they hold the present frame only. The pointer goes out over bare desktop and
comes back; once the page has drawn a second and a half of frames at rest, no
ink lies far from it, under xcompmgr and under picom.

Every wait is bounded by the frames the page reports having drawn, never by a
stretch of time: a picture that keeps old frames for a few seconds fails."""

import math
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, Velix, wait_until
from xorg import free_display_in

DISPLAYS = (110, 119)
REST = (960, 540)
# The way out and back: a loop far out to the right and down.
PATH = [(960, 540), (1300, 540), (1700, 560), (1750, 900), (1400, 950), (1100, 760), (960, 540)]
STEP_PX = 30
# Back home, the pointer circles close by for a second before it rests: the
# sparks the trail flung far out (they live up to 2 s) have faded by the time
# the picture is read, so whatever ink is left far out is an earlier frame's.
NEAR_LAPS = [(round(REST[0] + 60 * math.cos(2 * math.pi * i / 30)),
              round(REST[1] + 60 * math.sin(2 * math.pi * i / 30))) for i in range(61)] + [REST]
# Ink allowed around the resting pointer: the orb on its leash, its glow and
# its particles.
NEAR_PX = 350
# Once the pointer rests: a second and a half of the trail's own time, and at
# least the frames the page draws in that time at 60 Hz (every second display
# frame at rest). The trail's 24 points have collapsed long before, and the
# sparks flung on the way have faded; a slow machine takes longer, but as many
# frames.
SETTLE_MS = 1500
SETTLE_DRAWN = 45


def way(points, step):
    """The pointer positions along `points`, about `step` px apart."""
    out = []
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(1, round(max(abs(x1 - x0), abs(y1 - y0)) / step))
        out += [(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)) for i in range(n)]
    return out + [points[-1]]


class OverlayPicture:
    compositor = None
    # The frames go over their own socket, written by the web process module
    # beside the program; a program copied away from its module hands them
    # over as messages.
    by_message = False
    # The window's scale, as GTK takes it from the environment.
    scale = 1
    desktop = None
    velix = None
    alone = None

    @classmethod
    def setUpClass(cls):
        start = int(free_display_in(*DISPLAYS)[1:])
        cls.desktop = Desktop(1920, 1080, compositor=cls.compositor, start=start)
        try:
            binary = None
            if cls.by_message:
                cls.alone = tempfile.TemporaryDirectory(prefix="velix-alone-")
                binary = Path(cls.alone.name) / VELIX.name
                shutil.copy2(VELIX, binary)
            cls.desktop.run(["xdotool", "mousemove", *map(str, REST)])
            extra = {"GDK_SCALE": str(cls.scale)} if cls.scale != 1 else None
            cls.velix = Velix(cls.desktop, binary=binary, extra_env=extra).start()
            cls.velix.wait_trace("setup: complete", timeout=60)
            cls.overlay = wait_until(lambda: cls.desktop.window_by_role("overlay"), 30,
                                     what="overlay window")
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
        if cls.alone:
            cls.alone.cleanup()

    def ink(self):
        out = self.desktop.xprobe("ink", self.overlay, *map(str, REST), str(NEAR_PX))
        return dict(kv.split("=") for kv in out.split())

    def test_only_the_present_frame_is_on_the_window(self):
        way_in = "as messages" if self.by_message else "over their own socket"
        self.assertIn(f"overlay frames: {way_in}", self.velix.stderr())
        self.velix.wait_frames(10)
        self.assertEqual(self.ink()["depth"], "32")
        argv = ["xdotool"]
        for x, y in way(PATH, STEP_PX) + NEAR_LAPS:
            argv += ["mousemove", str(x), str(y), "sleep", "0.016"]
        self.desktop.run(argv)
        self.velix.wait_frames(SETTLE_DRAWN, kind="drawn", simulated_ms=SETTLE_MS)
        ink = self.ink()
        self.assertGreater(int(ink["ink"]), 0, "the trail shows at the pointer")
        self.assertEqual(int(ink["far"]), 0,
                         f"ink {ink['farthest']} px from the resting pointer: earlier frames "
                         "are still on the window")


class UnderXcompmgr(OverlayPicture, unittest.TestCase):
    compositor = "xcompmgr"


class UnderPicom(OverlayPicture, unittest.TestCase):
    compositor = "picom"


class AtScale2UnderXcompmgr(OverlayPicture, unittest.TestCase):
    compositor = "xcompmgr"
    scale = 2


class ByMessageUnderXcompmgr(OverlayPicture, unittest.TestCase):
    compositor = "xcompmgr"
    by_message = True


if __name__ == "__main__":
    unittest.main()
