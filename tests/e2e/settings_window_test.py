"""The settings window in the running program: its size per section, hiding to
the tray and coming back from it, the overlay switch, a Global setting reaching
the overlays and surviving a kill. Screenshots of each section are written to
build/test-results/settings-window for a reviewer."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import BUILD, VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402
from tray_test import SYSTEM_PYTHON, WATCHER, WatcherSession  # noqa: E402

ARTEFACTS = BUILD / "test-results" / "settings-window"

# Grabs a rectangle of the composited screen into a PNG file.
GRAB = """
import sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
x, y, w, h = map(int, sys.argv[1:5])
pb = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
pb.savev(sys.argv[5], "png", [], [])
"""

# Keeps every settings payload the overlay page receives in window.__settings.
RECORD_SETTINGS = """
if (location.href.startsWith("about:")) throw new Error("the page has not loaded yet");
if (!window.__settings) {
  window.__settings = [];
  let inner = globalThis.__velixDispatch;
  const wrapper = (name, payload) => {
    if (name === "settings-changed") window.__settings.push(payload);
    return inner?.(name, payload);
  };
  Object.defineProperty(globalThis, "__velixDispatch", {
    configurable: true,
    get: () => wrapper,
    set: (f) => { inner = f; },
  });
}
return true;
"""


# Clicks a section button (a page may have a button of the same name).
SELECT = """
const name = %s;
[...document.querySelectorAll('nav[aria-label="Sections"] button')]
  .find((b) => b.textContent.trim() === name).click();
return true;
"""


def click(name):
    """A script that clicks the settings page's button with that accessible name
    or text, the way a pointer click would reach it."""
    return (
        "const name = %s;"
        "const b = [...document.querySelectorAll('button')].find("
        "  (e) => e.getAttribute('aria-label') === name || e.textContent.trim() === name);"
        "if (!b) throw new Error('no button ' + name);"
        "b.click(); return true;" % json.dumps(name)
    )


# Whether a section switch has finished: one page in the section area and the
# header's trail count selector there exactly when the section is Global.
SWITCHED = """
const layers = document.querySelectorAll("main.section-area > .layer");
const header = document.querySelector('[aria-label="Active trail count"]') !== null;
return layers.length === 1 && !layers[0].matches(".leaving") && header === %s;
"""

OVERLAY_STATE = """
const b = [...document.querySelectorAll('button')].find((e) => e.textContent.includes('Overlay'));
return b ? { text: b.textContent.trim().split(/\\s+/)[0], busy: b.disabled } : null;
"""


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class SettingsWindowTest(unittest.TestCase):
    def setUp(self):
        ARTEFACTS.mkdir(parents=True, exist_ok=True)
        self.desktop = Desktop(start=85)
        self.addCleanup(self.desktop.close)
        self.watcher = WatcherSession()
        self.addCleanup(self.watcher.close)
        self.home = tempfile.mkdtemp(prefix="velix-e2e-settings-")
        self.app = self.start()

    def start(self):
        app = Velix(self.desktop, home=self.home, extra_env={
            "DBUS_SESSION_BUS_ADDRESS": self.watcher.address,
            "NO_AT_BRIDGE": "1",
        })
        # Only the last run removes the shared home.
        self.addCleanup(app.stop)
        app.start()
        app.wait_trace("setup: complete")
        app.wait_settings_page()
        return app

    def tearDown(self):
        self.app.cleanup()

    def tray(self, *args):
        return json.loads(subprocess.run(
            [SYSTEM_PYTHON, WATCHER, *map(str, args)], check=True, capture_output=True,
            text=True, timeout=30,
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.watcher.address),
        ).stdout)

    def main_window(self):
        return wait_until(lambda: self.desktop.window_by_role("main"), what="the settings window")

    def map_state(self, label):
        wid = self.desktop.window_by_role(label)
        return self.desktop.attrs(wid).get("map_state") if wid else None

    def wait_size(self, width, height):
        wid = self.main_window()

        def sized():
            a = self.desktop.attrs(wid)
            inner = self.app.eval("main", "return [innerWidth, innerHeight];")
            return (a.get("width"), a.get("height"), inner) == (str(width), str(height),
                                                                  [width, height])
        wait_until(sized, 20, what=f"the settings window at {width}x{height}")

    def screenshot(self, name):
        wid = self.main_window()
        geometry = self.desktop.run(["xdotool", "getwindowgeometry", "--shell", wid]).stdout
        g = dict(line.split("=", 1) for line in geometry.split())
        self.desktop.run([SYSTEM_PYTHON, "-c", GRAB, g["X"], g["Y"], g["WIDTH"], g["HEIGHT"],
                          str(ARTEFACTS / f"{name}.png")])

    def select(self, section, width, height):
        self.app.eval("main", SELECT % json.dumps(section))
        self.wait_size(width, height)
        # The switch is over once the old page has gone and, on Global, the header's
        # content is back (both follow the page's timers, not its frames).
        wait_until(lambda: self.app.eval("main", SWITCHED % json.dumps(section == "Global")),
                   20, 0.2, what=f"the switch to {section}")
        self.screenshot(section.lower())

    def test_sections_resize_the_window(self):
        self.wait_size(960, 650)
        self.select("Global", 960, 650)
        for section, height in (("Trails", 1000), ("Presets", 1000), ("Advanced", 1000),
                                ("Global", 650)):
            self.select(section, 960, height)

    def test_minimize_to_tray_hides_and_show_settings_restores(self):
        name, path = self.watcher.next_registration()
        menu_path = self.tray("item", name, path)["menu"]
        self.assertEqual(self.map_state("main"), "viewable")
        self.app.eval("main", click("Minimize to Tray"))
        wait_until(lambda: self.map_state("main") != "viewable", 10, what="the window hidden")
        self.assertIsNone(self.app.proc.poll())
        entries = wait_until(lambda: self.tray("menu", name, menu_path), 10, what="tray menu")
        show = next(i for i, text, *_ in entries if text == "Show Settings")
        self.tray("click", name, menu_path, show)
        wait_until(lambda: self.map_state("main") == "viewable", 10, what="the window shown")
        # The page was kept, not reloaded.
        self.assertTrue(self.app.eval("main", "return document.querySelector("
                                              "'nav[aria-label=\"Sections\"]') !== null;"))

    def test_overlay_switch_unmaps_and_maps_the_overlays(self):
        wait_until(lambda: self.map_state("overlay") == "viewable", 20, what="overlay shown")
        wait_until(lambda: self.app.eval("main", OVERLAY_STATE) == {"text": "ACTIVE",
                                                                     "busy": False}, 10)
        self.app.eval("main", click_overlay_switch())
        wait_until(lambda: self.map_state("overlay") != "viewable", 20, what="overlay unmapped")
        wait_until(lambda: self.app.eval("main", OVERLAY_STATE) == {"text": "DORMANT",
                                                                     "busy": False}, 10)
        self.screenshot("dormant")
        self.app.eval("main", click_overlay_switch())
        wait_until(lambda: self.map_state("overlay") == "viewable", 20, what="overlay mapped")
        wait_until(lambda: self.app.eval("main", OVERLAY_STATE) == {"text": "ACTIVE",
                                                                     "busy": False}, 10)

    def test_a_global_change_reaches_the_overlays_and_survives_a_kill(self):
        wait_until(lambda: self._try(lambda: self.app.eval("overlay", RECORD_SETTINGS)), 30,
                   what="the overlay page")
        value = self.app.eval("main", """
          const s = document.querySelector('input[aria-label="Master Opacity"]');
          s.value = "0.55";
          s.dispatchEvent(new Event("input", { bubbles: true }));
          return s.valueAsNumber;""")
        self.assertEqual(value, 0.55)
        received = wait_until(lambda: [p for p in self._try(lambda: self.app.eval(
            "overlay", "return __settings;")) or [] if p["global"]["masterOpacity"] == 0.55], 10,
            what="the change at the overlay")
        self.assertEqual(len(received[-1]["trails"]), 4)

        self.app.signal(signal.SIGKILL)
        self.app.wait()
        self.app = self.start()
        shown = self.app.eval("main", "return document.querySelector("
                                      "'input[aria-label=\"Master Opacity\"]').valueAsNumber;")
        self.assertEqual(shown, 0.55)
        snapshot = "return JSON.parse(await __VELIX_HOST__.request(JSON.stringify(" \
                   "{kind: 'invoke', cmd: 'get_overlay_snapshot', args: {}})));"
        # The overlay page of the new run may still be loading.
        wait_until(lambda: ((self._try(lambda: self.app.eval("overlay", snapshot)) or {}).get(
            "settings") or {}).get("global", {}).get("masterOpacity") == 0.55, 30,
            what="the stored change sent again")

    @staticmethod
    def _try(f):
        try:
            return f()
        except EvalError:
            return False


def click_overlay_switch():
    return ("const b = [...document.querySelectorAll('button')].find("
            "(e) => e.textContent.includes('Overlay')); b.click(); return true;")


if __name__ == "__main__":
    unittest.main()
