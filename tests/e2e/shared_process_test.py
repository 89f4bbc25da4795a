"""One web process for every overlay, on Xorg with three 1920 x 1080 dummy
monitors: each overlay draws the trail where the pointer is on its own monitor;
a fault in one overlay page (a throw in a frame, a reload) leaves the others
drawing, and the watchdog still puts back the one window that was taken away;
the settings page closed to the tray gives up its web process and comes back,
when the window is shown, with its settings, its section and the overlay switch
as the host has it; a killed overlay web process is replaced and every overlay
draws again. The host itself loads no GL driver while its overlays draw.

The settings page is released after VELIX_TEST_PAGE_RELEASE_MS in the tray
(the test build's hook; a minute in the program people run). The tests run in
order, each from the state the one before left."""

import os
import signal
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))

from desktop import EvalError, Velix, wait_until
from procs import comm, descendants
from xorg import MultiDesktop

DISPLAYS = (240, 249)
WIDTH, HEIGHT = 1920, 1080
LAYOUT = {"DUMMY0": (0, 0), "DUMMY1": (WIDTH, 0), "DUMMY2": (2 * WIDTH, 0)}
LABELS = ("overlay", "overlay-1", "overlay-2")
RELEASED = "main: hidden, its page is released until it is shown"
# Ink allowed around the pointer: the orb on its leash, its glow and particles.
NEAR_PX = 350
# Page loads and repairs on a loaded machine: generous, each wait ends on its condition.
SLOW = 90

SECTION = """
const b = document.querySelector('nav[aria-label="Sections"] button[aria-pressed="true"]');
return b ? b.textContent.trim() : null;
"""
SELECT = """
const b = [...document.querySelectorAll('nav[aria-label="Sections"] button')]
  .find((b) => b.textContent.trim() === %r);
b.click();
return true;
"""
SWITCH = """
const s = document.querySelector("button.overlay-switch");
return s ? s.getAttribute("aria-pressed") : null;
"""
STORED = "return [localStorage.getItem('velix-trails'), localStorage.getItem('velix-global')];"
THROW_IN_A_FRAME = """
requestAnimationFrame(() => { throw new Error("a fault in this page's frame"); });
setTimeout(() => location.reload(), 100);
return true;
"""


def web_processes(pid):
    return sorted(p for p in descendants(pid) if comm(p).startswith("WebKitWebProc"))


# What a loaded GL driver maps: Mesa's drivers, their LLVM, the vendor libraries.
GL_DRIVER = ("_dri.so", "libLLVM", "libgallium", "libEGL_mesa", "libGLX_mesa")


def gl_drivers(pid):
    with open(f"/proc/{pid}/maps") as maps:
        names = {line.split()[-1] for line in maps if line.count(" ") >= 5}
    return sorted(n for n in names if any(part in n for part in GL_DRIVER))


class SharedOverlayProcess(unittest.TestCase):
    desktop = None
    velix = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = MultiDesktop(first=DISPLAYS[0], last=DISPLAYS[1],
                                   virtual=(3 * WIDTH, HEIGHT))
        try:
            cls.desktop.set_monitors(LAYOUT, primary="DUMMY0")
            cls.velix = Velix(cls.desktop, extra_env={"VELIX_TEST_PAGE_RELEASE_MS": "1500"})
            cls.velix.start()
            cls.velix.wait_trace("setup: complete", timeout=SLOW)
            cls.velix.wait_settings_page(SLOW)
            for label in LABELS:
                cls.wait_page(label)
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
    def wait_page(cls, label):
        def up():
            try:
                return cls.velix.frames(label) is not None
            except EvalError:
                return False
        wait_until(up, SLOW, 0.2, what=f"the page of {label}")

    def window(self, label):
        return wait_until(lambda: self.desktop.window_by_role(label), SLOW, 0.2,
                          what=f"window {label}")

    def monitor_of(self, label):
        attrs = self.desktop.attrs(self.window(label))
        return int(attrs["x"]), int(attrs["y"])

    def assert_draws_at_the_pointer(self, label):
        """Moves the pointer about the middle of the overlay's monitor and finds the
        trail drawn there in that overlay window's own pixels."""
        x0, y0 = self.monitor_of(label)
        cx, cy = WIDTH // 2, HEIGHT // 2
        argv = ["xdotool"]
        for i in range(40):
            argv += ["mousemove", str(x0 + cx - 200 + 10 * i), str(y0 + cy), "sleep", "0.016"]
        self.desktop.run(argv)
        self.velix.wait_frames(20, window=label, kind="drawn", guard=SLOW)
        out = self.desktop.xprobe("ink", self.window(label), str(cx), str(cy), str(NEAR_PX))
        ink = dict(kv.split("=") for kv in out.split())
        self.assertGreater(int(ink["ink"]), 0, f"{label} shows the trail at the pointer")

    def second_start(self):
        # A later start hands over to the running copy, which shows its settings window.
        subprocess.run([str(self.velix.binary)], env=self.velix.env, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_1_three_overlays_share_one_web_process_and_draw_where_the_pointer_is(self):
        pid = self.velix.proc.pid
        # The settings page's process and one for the three overlay pages.
        wait_until(lambda: len(web_processes(pid)) == 2, SLOW, 0.2,
                   what="two web processes for four pages")
        for label in LABELS:
            self.assert_draws_at_the_pointer(label)
        self.assertEqual(len(web_processes(pid)), 2)
        # The host draws without GL and loads no GL driver.
        self.assertEqual(gl_drivers(pid), [])

    def test_2_a_fault_in_one_page_leaves_the_others_drawing(self):
        pid = self.velix.proc.pid
        before = web_processes(pid)
        self.velix.eval("overlay-1", THROW_IN_A_FRAME)
        # The other two go on drawing while that page fails and loads again.
        for label in ("overlay", "overlay-2"):
            self.assert_draws_at_the_pointer(label)
        self.wait_page("overlay-1")
        self.assertIn("a fault in this page's frame", self.velix.console())
        self.assert_draws_at_the_pointer("overlay-1")
        self.assertEqual(web_processes(pid), before, "the reload stayed in the shared process")

        # The watchdog puts back the one overlay taken off the screen.
        taken = self.window("overlay-2")
        self.desktop.run(["xdotool", "windowunmap", taken])
        wait_until(lambda: self.desktop.attrs(taken)["map_state"] == "viewable", SLOW, 0.2,
                   what="overlay-2 shown again by the watchdog")
        for label in LABELS:
            self.assertEqual(self.desktop.attrs(self.window(label))["map_state"], "viewable")
            self.assert_draws_at_the_pointer(label)

    def test_3_a_released_settings_page_comes_back_as_it_was(self):
        pid = self.velix.proc.pid
        self.velix.eval("main", SELECT % "Trails")
        wait_until(lambda: self.velix.eval("main", SECTION) == "Trails", 30, 0.1,
                   what="the Trails section")
        # A key press the page handles: another bundle, stored as any change is.
        self.desktop.run(["xdotool", "search", "--role", "main", "windowactivate", "--sync"],
                         check=False)
        self.desktop.run(["xdotool", "key", "r"])
        stored = self.velix.eval("main", STORED)
        self.velix.hide_settings_window()
        wait_until(lambda: RELEASED in self.velix.stderr(), SLOW, 0.2, what="the page released")
        wait_until(lambda: len(web_processes(pid)) == 1, SLOW, 0.2,
                   what="the settings page's web process gone")

        # Meanwhile the overlays are switched off from outside the page.
        self.velix.wait_trace("hotkey: Ctrl+Alt+Shift+T registered", SLOW)
        self.desktop.run(["xdotool", "key", "ctrl+alt+shift+t"])
        self.velix.wait_trace("hotkey: pressed, switching the overlays off", SLOW)

        self.second_start()
        self.velix.wait_settings_page(SLOW)
        self.assertEqual(self.velix.eval("main", SECTION), "Trails")
        stored_after = self.velix.eval("main", STORED)
        self.assertEqual(stored_after[0], stored[0], "the trails came back as stored")
        self.velix.eval("main", SELECT % "Global")
        wait_until(lambda: self.velix.eval("main", SWITCH) == "false", 30, 0.1,
                   what="the header's switch off, as the host has it")
        status = self.velix.request(
            "main", {"kind": "invoke", "cmd": "get_overlay_status", "args": {}})
        self.assertFalse(status["enabled"], "the page coming back left the switch as it was")

        self.desktop.run(["xdotool", "key", "ctrl+alt+shift+t"])
        wait_until(lambda: self.velix.eval("main", SWITCH) == "true", SLOW, 0.1,
                   what="the overlays on again")

    def test_4_a_killed_overlay_web_process_is_replaced(self):
        pid = self.velix.proc.pid
        self.velix.hide_settings_window()
        wait_until(lambda: self.velix.stderr().count(RELEASED) >= 2, SLOW, 0.2,
                   what="the page released again")
        wait_until(lambda: len(web_processes(pid)) == 1, SLOW, 0.2,
                   what="only the overlays' web process")
        [overlays] = web_processes(pid)
        by_message = self.velix.stderr().count("events go to the page as messages")
        os.kill(overlays, signal.SIGKILL)
        wait_until(lambda: web_processes(pid) not in ([], [overlays]), SLOW, 0.2,
                   what="a new web process")
        for label in LABELS:
            self.wait_page(label)
            self.assert_draws_at_the_pointer(label)
        self.assertEqual(len(web_processes(pid)), 1, "the overlays share the new process too")
        # The new process's pages take their events as messages again.
        self.assertEqual(self.velix.stderr().count("events go to the page as messages"),
                         by_message + len(LABELS))
        self.assertEqual(self.velix.proc.poll(), None)


if __name__ == "__main__":
    unittest.main()
