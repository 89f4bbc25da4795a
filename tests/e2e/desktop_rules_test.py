"""The overlays stepping aside on a real desktop: Xorg with the dummy driver and
three monitors side by side, openbox and xcompmgr. A full-screen window hides
exactly its monitor's overlay, and a window of an application listed in the
Behavior card does the same while it is active; the global key combination
switches the overlays off and on and the settings window's switch follows. On
Xvfb: a start with the login argument shows no settings window and draws the
trail, and an argument the program does not take ends it with exit code 2.

Every wait is for a condition (a window mapped or unmapped, a trace line)."""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402
from render_test import around, circle_path, grab  # noqa: E402
from settings_window_test import OVERLAY_STATE, SELECT, SWITCHED, click  # noqa: E402
from xorg import SYSTEM_PYTHON, MultiDesktop  # noqa: E402

DISPLAYS = (190, 199)
PROBE = Path(__file__).resolve().parent / "probe_window.py"
OVERLAYS = ("overlay", "overlay-1", "overlay-2")
# Left to right: overlay, overlay-1, overlay-2.
LAYOUT = {"DUMMY0": (0, 0), "DUMMY1": (1920, 0), "DUMMY2": (3840, 0)}


class Probe:
    """An application window of class `app_class` whose top-left corner is at (x, y)."""

    def __init__(self, desktop, app_class, x, y):
        self.proc = subprocess.Popen([SYSTEM_PYTHON, str(PROBE), app_class, str(x), str(y)],
                                     env=desktop.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        assert self.proc.stdout.readline().strip() == "ready"

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except BrokenPipeError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except BrokenPipeError:
                pass


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class DesktopRulesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = MultiDesktop(first=DISPLAYS[0], last=DISPLAYS[1], virtual=(5760, 1080))
        try:
            cls.desktop.set_monitors(LAYOUT, primary="DUMMY0")
            cls.velix = Velix(cls.desktop)
            cls.velix.start()
            cls.velix.wait_trace("setup: complete", timeout=60)
            cls.velix.wait_settings_page(60)
            wait_until(lambda: cls.shown() == {label: True for label in OVERLAYS}, 60,
                       what="three overlays mapped")
            # The key combination is taken once the rules have read the settings.
            cls.velix.wait_trace("hotkey: Ctrl+Alt+Shift+T registered", 30)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "velix", None):
            cls.velix.cleanup()
        cls.desktop.close()

    @classmethod
    def shown(cls):
        out = {}
        for label in OVERLAYS:
            wid = cls.desktop.window_by_role(label)
            out[label] = bool(wid) and cls.desktop.attrs(wid).get("map_state") == "viewable"
        return out

    def wait_shown(self, *labels, what):
        wanted = {label: label in labels for label in OVERLAYS}
        wait_until(lambda: self.shown() == wanted, 30, 0.1, what=what)

    def activate_settings_window(self):
        self.desktop.run(["xdotool", "windowactivate", "--sync", self.desktop.window_by_role("main")])

    def probe(self, app_class, x, y):
        probe = Probe(self.desktop, app_class, x, y)
        self.addCleanup(probe.close)
        return probe

    def test_full_screen_window_hides_exactly_its_monitor(self):
        probe = self.probe("FullProbe", 2100, 200)
        probe.send("fullscreen")
        self.wait_shown("overlay", "overlay-2", what="only overlay-1 hidden")
        self.assertIn("desktop_rules: hiding overlay-1 (full-screen window active)", self.velix.trace())
        probe.send("unfullscreen")
        self.wait_shown(*OVERLAYS, what="overlay-1 back after leaving full-screen")

        probe.send("fullscreen")
        self.wait_shown("overlay", "overlay-2", what="overlay-1 hidden again")
        # The watchdog leaves it so: hidden by a rule is what is wanted.
        marks = self.velix.trace().count("watchdog: tick")
        wait_until(lambda: self.velix.trace().count("watchdog: tick") >= marks + 2, 20,
                   what="two watchdog checks")
        self.assertEqual(self.shown(), {"overlay": True, "overlay-1": False, "overlay-2": True})
        self.assertNotIn("watchdog: showing overlay-1", self.velix.trace())
        probe.close()
        self.wait_shown(*OVERLAYS, what="overlay-1 back after the window closed")
        self.assertIn("desktop_rules: showing overlay-1 (no rule applies)", self.velix.trace())

    def test_listed_app_hides_its_monitor_while_active(self):
        probe = self.probe("ListedProbe", 4000, 200)
        self.activate_settings_window()
        # The Behavior card lists the open applications to pick from.
        self.velix.eval("main", SELECT % '"Global"')
        wait_until(lambda: self.velix.eval("main", SWITCHED % "true"), 20, 0.2, what="Global page")
        self.velix.eval("main", click("Pick from open apps"))
        wait_until(lambda: self.try_eval(click("+ ListedProbe")), 20, 0.2, what="the probe offered")
        wait_until(lambda: self.velix.eval("main", "return [...document.querySelectorAll("
                                                   "'[data-testid=\"hide-over-apps\"] li .app')]"
                                                   ".map((e) => e.textContent);")
                   == ["ListedProbe"], 10, what="the probe listed")
        self.assertEqual(self.shown(), {label: True for label in OVERLAYS})

        self.desktop.run(["xdotool", "search", "--sync", "--classname", "listedprobe",
                          "windowactivate", "--sync"])
        self.wait_shown("overlay", "overlay-1", what="overlay-2 hidden while the app is active")
        self.assertIn("desktop_rules: hiding overlay-2 (listed app ListedProbe active)",
                      self.velix.trace())
        self.activate_settings_window()
        self.wait_shown(*OVERLAYS, what="overlay-2 back when another window is active")

        self.velix.eval("main", click("Remove ListedProbe"))
        probe.close()

    def test_hotkey_switches_the_overlays_and_the_settings_switch_follows(self):
        self.desktop.run(["xdotool", "key", "ctrl+alt+shift+t"])
        self.wait_shown(what="every overlay hidden")
        wait_until(lambda: self.velix.eval("main", OVERLAY_STATE) == {"text": "DORMANT", "busy": False},
                   20, what="the switch off")
        self.desktop.run(["xdotool", "key", "ctrl+alt+shift+t"])
        self.wait_shown(*OVERLAYS, what="every overlay back")
        wait_until(lambda: self.velix.eval("main", OVERLAY_STATE) == {"text": "ACTIVE", "busy": False},
                   20, what="the switch on")
        self.assertIn("hotkey: pressed, switching the overlays off", self.velix.trace())

    def try_eval(self, script):
        try:
            return self.velix.eval("main", script)
        except EvalError:
            return False


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class LoginStartTest(unittest.TestCase):
    def test_start_at_login_stays_in_the_tray_and_draws(self):
        with Desktop(start=200) as desktop:
            velix = Velix(desktop)
            try:
                velix.start(args=("--background",))
                velix.wait_trace("setup: complete", 60)
                self.assertIn("startup: started at login, the settings window stays hidden", velix.trace())
                overlay = wait_until(lambda: desktop.window_by_role("overlay"), 30, what="overlay")
                wait_until(lambda: desktop.attrs(overlay).get("map_state") == "viewable", 30,
                           what="overlay mapped")
                main = desktop.window_by_role("main")
                self.assertTrue(main is None or desktop.attrs(main).get("map_state") != "viewable")

                # The trail is drawn: the pointer's circle leaves trail pixels.
                cx, cy = 960, 540
                desktop.run(["xdotool", "mousemove", str(cx), str(cy)])
                before = grab(desktop, [around(cx, cy)])[0]

                def drawn():
                    desktop.run(circle_path(cx, cy, laps=1, steps=12, pause=0.02))
                    return len(grab(desktop, [around(cx, cy)])[0].trail_pixels(before)) > 50

                wait_until(drawn, 60, 0.1, what="the trail drawn")
                main = desktop.window_by_role("main")
                self.assertTrue(main is None or desktop.attrs(main).get("map_state") != "viewable")
            finally:
                velix.cleanup()

    def test_an_unknown_argument_ends_with_exit_code_2(self):
        done = subprocess.run([str(VELIX), "--bogus"], capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, "velix: unknown argument '--bogus'\nusage: velix [--background]\n")


if __name__ == "__main__":
    unittest.main()
