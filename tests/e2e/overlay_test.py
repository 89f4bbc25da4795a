"""Desktop end-to-end tests of the overlay windows on several monitors: Xorg with
the dummy driver, three monitors at x = -1920, 0 and 1920 (the one at 0 primary),
openbox and xcompmgr, and the real program."""

import re
import subprocess
import sys
import textwrap
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import Velix, wait_until
from xorg import SYSTEM_PYTHON, MultiDesktop

# Root coordinates start at the leftmost monitor; the program's at the primary's
# top-left corner. Outputs are enumerated middle, left, right: not in monitor order.
LAYOUT = {"DUMMY0": (1920, 0), "DUMMY1": (0, 0), "DUMMY2": (3840, 0)}
PRIMARY = "DUMMY0"
# Label → (root x, root y, width, height): the monitor each overlay must cover.
COVER = {
    "overlay": (0, 0, 1920, 1080),
    "overlay-1": (1920, 0, 1920, 1080),
    "overlay-2": (3840, 0, 1920, 1080),
}

# A plain managed window that reports every button press it receives.
CLICK_TARGET = textwrap.dedent(
    """\
    import sys
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    x, y = int(sys.argv[1]), int(sys.argv[2])
    win = Gtk.Window(title="click target")
    win.set_default_size(400, 300)
    win.add_events(1 << 8)  # button press

    def pressed(_w, event):
        print("press", int(event.x_root), int(event.y_root), flush=True)

    def mapped(_w, _e):
        win.move(x, y)
        print("mapped", flush=True)

    win.connect("button-press-event", pressed)
    win.connect("map-event", mapped)
    win.show_all()
    Gtk.main()
    """
)


def messages(trace_text):
    """The trace's lines without their time stamps."""
    return [re.sub(r"^\[[0-9.]+s\] ", "", line) for line in trace_text.splitlines()]


def geometry(desktop, wid):
    """(x, y, width, height, map state) of a window from xwininfo."""
    out = desktop.run(["xwininfo", "-id", wid]).stdout
    field = lambda name: re.search(rf"{name}:\s+(\S+)", out).group(1)  # noqa: E731
    return (int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")),
            int(field("Width")), int(field("Height")), field("Map State"))


class MultiMonitorTest(unittest.TestCase):
    """One program on three monitors, shared by the tests of this class; the tests
    run in name order and leave the monitors as they found them."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = MultiDesktop()
        cls.velix = None
        try:
            cls.desktop.set_monitors(LAYOUT, primary=PRIMARY)
            cls.velix = Velix(cls.desktop).start()
            cls.velix.wait_trace("setup: complete")
            for label in COVER:
                wait_until(lambda: cls.desktop.window_by_role(label), what=f"window {label}")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.velix:
            cls.velix.cleanup()
        cls.desktop.close()

    def wid(self, label):
        return wait_until(lambda: self.desktop.window_by_role(label), what=f"window {label}")

    def wait_covers(self, label):
        expected = (*COVER[label], "IsViewable")
        wait_until(lambda: geometry(self.desktop, self.wid(label)) == expected,
                   what=f"{label} covering its monitor")

    def wait_message(self, message, after=0):
        """Waits for a trace line after the first `after` lines; returns its index."""
        def find():
            lines = messages(self.velix.trace())
            for i in range(after, len(lines)):
                if lines[i] == message:
                    return i + 1
            return None
        return wait_until(find, 15, what=f"trace line {message!r}") - 1

    def test_a_windows_cover_their_monitors_on_top_and_click_through(self):
        for label, (x, y, w, h) in COVER.items():
            wid = self.wid(label)
            self.assertEqual(geometry(self.desktop, wid), (x, y, w, h, "IsViewable"), label)
            attrs = self.desktop.attrs(wid)
            self.assertEqual(attrs["override_redirect"], "1", label)
            self.assertEqual(self.desktop.xprobe("input-shape", wid), "0", label)

        # The first reconcile, in order: the configured "overlay" is reused for the
        # leftmost monitor, the others are created, each placed and configured.
        lines = messages(self.velix.trace())
        expected = [
            "setup: initial overlay reconcile",
            "reconcile_overlay_windows: enabled=true",
            "reconcile: positioning overlay",
            "reconcile: sizing overlay",
            "reconcile: configuring overlay",
            "configure_overlay: overlay done",
            "reconcile: creating overlay-1",
            "build_overlay_window: overlay-1 at 0x0 size 1920x1080",
            "build_overlay_window: overlay-1 .build() succeeded",
            "reconcile: positioning overlay-1",
            "configure_overlay: overlay-1 done",
            "reconcile: creating overlay-2",
            "build_overlay_window: overlay-2 at 1920x0 size 1920x1080",
            "configure_overlay: overlay-2 done",
            "reconcile_overlay_windows: done, 0 errors",
            "setup: complete, cursor polling + watchdog started",
        ]
        positions = [lines.index(line) if line in lines else -1 for line in expected]
        self.assertNotIn(-1, positions, [e for e, p in zip(expected, positions) if p < 0])
        self.assertEqual(positions, sorted(positions))
        self.assertNotIn("reconcile: creating overlay", lines)
        # The overlay pages warned of nothing and failed at nothing (their
        # ordinary console lines share the stream, whenever the pages write them).
        complaints = [line for line in self.velix.stderr().splitlines()
                      if "[overlay]" in line and "CONSOLE LOG" not in line]
        self.assertEqual(complaints, [], self.velix.stderr())

        # A click over each overlay reaches the ordinary window underneath, while
        # the overlay stays above it.
        for label in ("overlay", "overlay-1"):
            x0 = COVER[label][0] + 200
            target = subprocess.Popen([SYSTEM_PYTHON, "-c", CLICK_TARGET, str(x0), "200"],
                                      env=self.desktop.env, stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(target.stdout.readline().strip(), "mapped")
                time.sleep(0.5)
                stacking = [line for line in self.desktop.xprobe("stacking").splitlines()
                            if " viewable " in line]
                top = [line.split()[0] for line in stacking[-3:]]
                for overlay in COVER:
                    self.assertIn(self.wid(overlay), top, f"{overlay} is not above the rest")
                self.desktop.run(["xdotool", "mousemove", str(x0 + 150), "350", "click", "1"])
                self.assertEqual(target.stdout.readline().split(), ["press", str(x0 + 150), "350"])
            finally:
                target.kill()
                target.wait(5)
                target.stdout.close()

    def test_b_overlay_hidden_by_another_client_is_shown_again(self):
        wid = self.wid("overlay-1")
        start = len(messages(self.velix.trace()))
        self.desktop.run(["xdotool", "windowunmap", wid])
        self.wait_message("watchdog: showing overlay-1", after=start)
        self.wait_covers("overlay-1")
        self.assertEqual(self.desktop.xprobe("input-shape", wid), "0")

    def test_c_monitor_switched_off_and_on(self):
        start = len(messages(self.velix.trace()))
        self.desktop.output_off("DUMMY2")
        at = self.wait_message("watchdog: reconciling (monitor changed)", after=start)
        self.wait_message("reconcile: destroying stale overlay-2", after=at)
        wait_until(lambda: self.desktop.window_by_role("overlay-2") is None,
                   what="overlay-2 destroyed")
        self.wait_covers("overlay")
        self.wait_covers("overlay-1")
        # Once reconciled, the watchdog's checks are quiet again.
        done = self.wait_message("reconcile_overlay_windows: done, 0 errors", after=at)
        ticks = self.wait_message("watchdog: tick", after=done)
        self.wait_message("watchdog: tick", after=ticks + 1)
        self.assertNotIn("watchdog: reconciling (monitor changed)",
                         messages(self.velix.trace())[done:])

        start = len(messages(self.velix.trace()))
        self.desktop.output_on("DUMMY2", *LAYOUT["DUMMY2"])
        at = self.wait_message("watchdog: reconciling (monitor changed)", after=start)
        self.wait_message("reconcile: creating overlay-2", after=at)
        for label in COVER:
            self.wait_covers(label)
        self.assertEqual(self.desktop.xprobe("input-shape", self.wid("overlay-2")), "0")


class NoCompositorTest(unittest.TestCase):
    def test_overlays_stay_unmapped_until_a_compositor_runs(self):
        with MultiDesktop(compositor=False) as desktop:
            desktop.set_monitors(LAYOUT, primary=PRIMARY)
            velix = Velix(desktop).start()
            try:
                velix.wait_trace("setup: complete")
                wids = {label: wait_until(lambda: desktop.window_by_role(label), what=label)
                        for label in COVER}
                # Through several watchdog checks: a transparent window without a
                # compositor would paint its monitor black.
                velix.wait_trace("watchdog: tick")
                time.sleep(2.5)
                for label, wid in wids.items():
                    self.assertEqual(desktop.attrs(wid)["map_state"], "unmapped", label)

                desktop.start_compositor()
                for label, wid in wids.items():
                    wait_until(lambda: desktop.attrs(wid)["map_state"] == "viewable",
                               what=f"{label} shown")
                    self.assertEqual(geometry(desktop, wid), (*COVER[label], "IsViewable"))
                self.assertIsNone(velix.proc.poll())
            finally:
                velix.cleanup()


if __name__ == "__main__":
    unittest.main()
