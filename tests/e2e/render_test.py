"""End-to-end drawing test of the overlay in the real program: the real pointer,
moved with xdotool over a monitor, draws the default trail on that monitor's
overlay, as a screenshot of the composited root window shows, and on no other
monitor. One monitor on Xvfb, three on Xorg with the dummy driver.

Frames are presented in software here and are slow: every check polls with a
generous time-out and none measures time."""

import math
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import Desktop, Velix, wait_until
from xorg import SYSTEM_PYTHON, MultiDesktop, free_display_in

DISPLAYS = (70, 79)
MONITOR = (1920, 1080)
# A spot on each monitor that the settings window (960 × 620, centred or at the
# top-left corner of the primary monitor) never covers.
SPOT = (1650, 800)
RING = 100  # radius of the pointer's circle around the spot
BOX = 220  # half the side of the screenshot around the spot
SECTORS = 8
# The default trail is #00ffc8 drawn additively: where it lands, green and blue
# rise well above red compared to the picture underneath.
TRAIL_GAIN = 40

# Reads rectangles of the root window (the picture the compositor presents) and
# prints each as one line of hexadecimal RGB bytes, row by row.
GRAB = """\
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
for rect in sys.argv[1:]:
    x, y, w, h = map(int, rect.split(","))
    pb = Gdk.pixbuf_get_from_window(root, x, y, w, h)
    data, stride, n = pb.read_pixel_bytes().get_data(), pb.get_rowstride(), pb.get_n_channels()
    rows = bytearray()
    for row in range(h):
        line = data[row * stride: row * stride + w * n]
        rows += line if n == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3)
    print(rows.hex())
"""


class Shot:
    """A w × h RGB rectangle of the screen whose top-left corner is (x, y)."""

    def __init__(self, x, y, w, h, data):
        self.x, self.y, self.w, self.h, self.data = x, y, w, h, data

    def rgb(self, px, py):
        i = 3 * ((py - self.y) * self.w + (px - self.x))
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def trail_pixels(self, before):
        """Root positions whose colour moved toward the trail's since `before`."""
        out = []
        for py in range(self.y, self.y + self.h):
            for px in range(self.x, self.x + self.w):
                r, g, b = self.rgb(px, py)
                r0, g0, b0 = before.rgb(px, py)
                if (g - r) - (g0 - r0) > TRAIL_GAIN and (b - r) - (b0 - r0) > TRAIL_GAIN // 2:
                    out.append((px, py))
        return out


def grab(desktop, rects):
    arg = [",".join(map(str, r)) for r in rects]
    out = desktop.run([SYSTEM_PYTHON, "-c", GRAB, *arg]).stdout.split()
    return [Shot(*r, bytes.fromhex(line)) for r, line in zip(rects, out)]


def around(cx, cy):
    return (cx - BOX, cy - BOX, 2 * BOX, 2 * BOX)


def sectors(points, cx, cy):
    """The angular sectors around (cx, cy) that hold points away from the centre."""
    found = set()
    for px, py in points:
        if math.hypot(px - cx, py - cy) > RING / 3:
            found.add(int((math.atan2(py - cy, px - cx) + math.pi) / (2 * math.pi) * SECTORS) % SECTORS)
    return found


def circle_path(cx, cy, laps=1, steps=36, pause=0.04):
    """One xdotool command line that moves the pointer round the circle."""
    argv = ["xdotool"]
    for i in range(laps * steps + 1):
        a = 2 * math.pi * i / steps
        argv += ["mousemove", str(round(cx + RING * math.cos(a))), str(round(cy + RING * math.sin(a))),
                 "sleep", str(pause)]
    return argv


class RenderChecks:
    """The drawing checks, shared by the single- and multi-monitor desktops."""

    desktop = None
    velix = None

    @classmethod
    def start_program(cls):
        cls.velix = Velix(cls.desktop).start()
        cls.velix.wait_trace("setup: complete", timeout=60)

    @classmethod
    def tearDownClass(cls):
        if cls.velix:
            cls.velix.cleanup()
        if cls.desktop:
            cls.desktop.close()

    def spots(self):
        """Root coordinates of the test spot of every overlay's monitor."""
        return {label: (x + SPOT[0], y + SPOT[1]) for label, (x, y) in self.monitors.items()}

    def park(self, x, y):
        self.desktop.run(["xdotool", "mousemove", str(x), str(y)])

    def assert_trail_follows_pointer(self, label):
        spots = self.spots()
        cx, cy = spots[label]
        rects = {name: around(*spot) for name, spot in spots.items()}
        names = list(rects)
        # Rest the pointer away from every spot, let the picture settle, and keep
        # it as the picture before the movement.
        mx, my = self.monitors[label]
        self.park(mx + 300, my + 150)
        time.sleep(3)
        before = dict(zip(names, grab(self.desktop, rects.values())))

        moving = threading.Event()
        moving.set()

        def move():
            while moving.is_set():
                self.desktop.run(circle_path(cx, cy), check=False)
        mover = threading.Thread(target=move, daemon=True)
        mover.start()
        seen = set()
        stray = {}
        try:
            def round_the_path():
                shots = dict(zip(names, grab(self.desktop, rects.values())))
                for name, shot in shots.items():
                    pixels = shot.trail_pixels(before[name])
                    if name == label:
                        seen.update(sectors(pixels, cx, cy))
                    elif pixels:
                        stray[name] = len(pixels)
                return len(seen) >= SECTORS - 2
            wait_until(round_the_path, 90, 0.2, what=f"the trail along the pointer's path on {label}")
        finally:
            moving.clear()
            mover.join(30)
        # Each page simulates every trail, but draws it only where it lies on
        # its own monitor: no trail colour appears at the other monitors' spots.
        self.assertEqual(stray, {})

        # Once the pointer rests, the orb settles on its leash beside it.
        ex, ey = cx + RING, cy
        self.park(ex, ey)

        def near_pointer():
            pixels = grab(self.desktop, [rects[label]])[0].trail_pixels(before[label])
            if len(pixels) < 50:
                return None
            mean_x = sum(p[0] for p in pixels) / len(pixels)
            mean_y = sum(p[1] for p in pixels) / len(pixels)
            far = [p for p in pixels if math.hypot(p[0] - ex, p[1] - ey) > 130]
            return (mean_x, mean_y) if math.hypot(mean_x - ex, mean_y - ey) < 90 and not far else None
        wait_until(near_pointer, 60, 0.5, what=f"the trail resting beside the pointer on {label}")

        # And moving away takes it along: the spot returns to its old picture.
        self.park(mx + 300, my + 150)
        wait_until(lambda: len(grab(self.desktop, [rects[label]])[0].trail_pixels(before[label])) == 0,
                   60, 0.5, what=f"the trail leaving the spot on {label}")


class SingleMonitorRenderTest(RenderChecks, unittest.TestCase):
    monitors = {"overlay": (0, 0)}

    @classmethod
    def setUpClass(cls):
        start = int(free_display_in(*DISPLAYS)[1:])
        cls.desktop = Desktop(*MONITOR, start=start)
        try:
            cls.start_program()
            wait_until(lambda: cls.desktop.window_by_role("overlay"), what="overlay window")
        except BaseException:
            cls.tearDownClass()
            raise

    def test_pointer_draws_the_default_trail(self):
        self.assert_trail_follows_pointer("overlay")


# Root x of each monitor: left, primary in the middle, right. The program's
# labels follow monitor order from the left.
LAYOUT = {"DUMMY0": (1920, 0), "DUMMY1": (0, 0), "DUMMY2": (3840, 0)}


class MultiMonitorRenderTest(RenderChecks, unittest.TestCase):
    monitors = {"overlay": (0, 0), "overlay-1": (1920, 0), "overlay-2": (3840, 0)}

    @classmethod
    def setUpClass(cls):
        cls.desktop = MultiDesktop(*DISPLAYS)
        try:
            cls.desktop.set_monitors(LAYOUT, primary="DUMMY0")
            cls.start_program()
            for label in cls.monitors:
                wait_until(lambda: cls.desktop.window_by_role(label), what=f"window {label}")
        except BaseException:
            cls.tearDownClass()
            raise

    def test_pointer_draws_the_default_trail_on_each_monitor(self):
        for label in self.monitors:
            with self.subTest(monitor=label):
                self.assert_trail_follows_pointer(label)


if __name__ == "__main__":
    unittest.main()
