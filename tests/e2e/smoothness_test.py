"""The smoothness monitor in the real program: with the pointer moving over the
overlay, the settings window's status bar and diagnostics drawer show the
overlay's own frame rate and quality and the host's CPU and memory figures."""

import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, Velix, wait_until  # noqa: E402
from xorg import free_display_in  # noqa: E402

DISPLAYS = (90, 99)

# What the monitor shows, read from the settings page; null until it is there.
READ_MONITOR = """
const bar = document.querySelector(".status-bar");
if (!bar) return null;
const text = (root, sel) => root.querySelector(sel)?.textContent.trim() ?? null;
const toggle = document.querySelector(".drawer .toggle");
if (toggle && toggle.getAttribute("aria-expanded") !== "true") toggle.click();
const rows = {};
for (const row of document.querySelectorAll(".drawer .row[data-label]")) {
  rows[row.dataset.label] = text(row, ".value");
}
return { tier: bar.dataset.tier, fps: text(bar, ".fps"), quality: text(bar, ".quality"),
         avg: text(bar, ".avg"), rows };
"""


def meminfo():
    fields = {}
    with open("/proc/meminfo") as f:
        for line in f:
            name, value = line.split(":", 1)
            fields[name] = int(value.split()[0]) * 1024
    return fields


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class SmoothnessMonitorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start = int(free_display_in(*DISPLAYS)[1:])
        cls.desktop = Desktop(1280, 800, start=start)
        cls.app = Velix(cls.desktop)
        try:
            cls.app.start()
            cls.app.wait_trace("setup: complete", timeout=60)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.cleanup()
        cls.desktop.close()

    def read(self):
        try:
            return self.app.eval("main", READ_MONITOR)
        except Exception:  # the page may still be loading
            return None

    def wiggle(self):
        # The overlay reports its statistics only from frames that draw a trail;
        # keep the pointer moving in the corner the settings window leaves free.
        for x, y in ((60, 700), (200, 760), (60, 760), (200, 700)):
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=self.desktop.env,
                           check=True)
            time.sleep(0.05)

    def test_drawer_shows_the_overlay_and_the_host_figures(self):
        def ready():
            self.wiggle()
            m = self.read()
            if not m or not m["fps"] or m["rows"].get("Used", "—") == "—":
                return None
            return m

        m = wait_until(ready, 60, 0.2, what="the monitor showing overlay and host figures")

        fps = int(re.fullmatch(r"overlay (\d+)fps", m["fps"]).group(1))
        quality = int(re.fullmatch(r"Q(\d+)%", m["quality"]).group(1))
        self.assertGreater(fps, 0)
        self.assertTrue(0 < quality <= 100, m["quality"])
        self.assertIn(m["tier"], ("silky", "smooth", "sticky", "hitching", "cooked"))
        self.assertRegex(m["avg"], r"^\d+\.\dms avg$")

        rows = m["rows"]
        cpu = int(re.fullmatch(r"(\d+)%", rows["CPU"]).group(1))
        self.assertTrue(0 <= cpu <= 100, rows["CPU"])
        # The memory figures are the machine's own, give or take what other
        # processes did between the two readings.
        info = meminfo()
        used = info["MemTotal"] - info["MemAvailable"]
        ram = int(re.fullmatch(r"(\d+)%", rows["RAM"]).group(1))
        self.assertAlmostEqual(ram, 100 * used / info["MemTotal"], delta=10)
        used_gb = float(re.fullmatch(r"(\d+\.\d)GB", rows["Used"]).group(1))
        self.assertAlmostEqual(used_gb, used / 2**30, delta=max(1.0, 0.1 * info["MemTotal"] / 2**30))


if __name__ == "__main__":
    unittest.main()
