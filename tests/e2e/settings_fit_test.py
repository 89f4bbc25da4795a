"""The settings window on screens smaller than its sections ask for: each size is
held to the work area of the monitor, the window stays on it, and the page
scrolls inside with its status bar on screen. A 1366 x 768 screen, and a
1920 x 1080 one at a GTK scale of 2 (960 x 540 logical pixels)."""

import json
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, Velix, wait_until  # noqa: E402

SELECT = """
const name = %s;
[...document.querySelectorAll('nav[aria-label="Sections"] button')]
  .find((b) => b.textContent.trim() === name).click();
return true;
"""

# The page's size and where its status bar and section area end.
LAYOUT = """
const bar = document.querySelector(".status-bar").getBoundingClientRect();
const area = document.querySelector("main.section-area");
return {
  inner: [innerWidth, innerHeight],
  barBottom: bar.bottom,
  scrolls: [area, ...area.querySelectorAll(".body")].some((e) => e.scrollHeight > e.clientHeight),
};
"""


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class SettingsWindowFitTest(unittest.TestCase):
    def open(self, width, height, scale, display):
        desktop = Desktop(width, height, start=display)
        self.addCleanup(desktop.close)
        home = tempfile.mkdtemp(prefix="velix-e2e-fit-")
        app = Velix(desktop, home=home, extra_env={"GDK_SCALE": str(scale), "NO_AT_BRIDGE": "1"})
        self.addCleanup(app.cleanup)
        app.start()
        app.wait_trace("setup: complete")
        app.wait_settings_page()
        wid = wait_until(lambda: desktop.window_by_role("main"), what="the settings window")
        return desktop, app, wid

    def wait_fitted(self, desktop, app, wid, section, logical_height, screen, scale):
        """Waits for the section's window: `logical_height` tall in the page, inside
        the screen in the X server's pixels, with the status bar on screen."""
        app.eval("main", SELECT % json.dumps(section))
        sw, sh = screen

        def fitted():
            a = desktop.attrs(wid)
            layout = app.eval("main", LAYOUT)
            if not a or layout["inner"] != [960, logical_height]:
                return None
            x, y, w, h = (int(a[k]) for k in ("x", "y", "width", "height"))
            if (w, h) != (960 * scale, logical_height * scale):
                return None
            return (x, y, w, h), layout
        (x, y, w, h), layout = wait_until(fitted, 20, 0.2,
                                          what=f"{section} at 960x{logical_height}")
        self.assertGreaterEqual(x, 0, section)
        self.assertGreaterEqual(y, 0, section)
        self.assertLessEqual(x + w, sw, section)
        self.assertLessEqual(y + h, sh, section)
        self.assertLessEqual(layout["barBottom"], logical_height, section)
        return layout

    def test_a_1366_by_768_screen_holds_the_tall_sections_to_its_height(self):
        desktop, app, wid = self.open(1366, 768, 1, 141)
        self.wait_fitted(desktop, app, wid, "Global", 650, (1366, 768), 1)
        for section in ("Trails", "Presets", "Advanced"):
            layout = self.wait_fitted(desktop, app, wid, section, 768, (1366, 768), 1)
            if section == "Trails":
                self.assertTrue(layout["scrolls"], "the page scrolls inside")
        self.wait_fitted(desktop, app, wid, "Global", 650, (1366, 768), 1)

    def test_scale_2_on_1080_lines_holds_even_global_to_540(self):
        desktop, app, wid = self.open(1920, 1080, 2, 144)
        self.wait_fitted(desktop, app, wid, "Trails", 540, (1920, 1080), 2)
        self.wait_fitted(desktop, app, wid, "Global", 540, (1920, 1080), 2)


if __name__ == "__main__":
    unittest.main()
