"""The tray icon over D-Bus: a StatusNotifierWatcher of our own under
dbus-run-session, the real program registering its item, and the dbusmenu calls a
panel would make."""

import json
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, Velix, wait_until  # noqa: E402
from sni_watcher import TrayClient  # noqa: E402

HERE = Path(__file__).resolve().parent


class WatcherSession:
    """dbus-run-session running the test watcher; its stdout reports the bus
    address and every registration."""

    def __init__(self):
        self.proc = subprocess.Popen(
            ["dbus-run-session", "--", sys.executable, str(HERE / "sni_watcher.py")],
            stdout=subprocess.PIPE,
            text=True,
        )
        self.lines = []
        self.address = self._next("address ").split(" ", 1)[1]

    def _next(self, prefix, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            line = line.strip()
            self.lines.append(line)
            if line.startswith(prefix):
                return line
        raise AssertionError(f"watcher said no {prefix!r}: {self.lines}")

    def next_registration(self):
        _, name, path = self._next("registered ").split(" ")
        return name, path

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class TrayTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(start=63)
        self.addCleanup(self.desktop.close)
        self.watcher = WatcherSession()
        self.addCleanup(self.watcher.close)
        self.app = Velix(self.desktop, extra_env={"DBUS_SESSION_BUS_ADDRESS": self.watcher.address})
        self.addCleanup(self.app.cleanup)
        self.app.start()
        self.app.wait_trace("setup: complete")
        self.name, self.path = self.watcher.next_registration()
        self.client = TrayClient(self.watcher.address)
        props = self.client.item_properties(self.name, self.path)
        self.props = props
        self.menu_path = props["Menu"]

    def menu(self):
        return wait_until(
            lambda: self.client.menu_items(self.name, self.menu_path), 10, what="tray menu"
        )

    def item_id(self, label):
        return next(i for i, text, *_ in self.menu() if text == label)

    def test_item_registers_with_tooltip_and_the_three_entries(self):
        tooltip = self.props.get("ToolTip")
        titles = [self.props.get("Title")] + ([tooltip[2]] if tooltip else [])
        self.assertIn("Velix", titles)
        entries = self.menu()
        self.assertEqual([text for _, text, *_ in entries],
                         ["Show Settings", "Repair Overlay", "Quit Velix"])
        for _, text, enabled, visible, kind in entries:
            self.assertTrue(enabled and visible, text)
            self.assertEqual(kind, "standard", text)

    def test_repair_overlay_announces_a_status_with_no_errors(self):
        self.app.eval(
            "main",
            "window.__states = []; const prev = globalThis.__velixDispatch;"
            " globalThis.__velixDispatch = (e, p) => {"
            "   if (e === 'overlay-state-changed') window.__states.push(p);"
            "   return prev?.(e, p); };",
        )
        self.client.click(self.name, self.menu_path, self.item_id("Repair Overlay"))
        states = wait_until(
            lambda: self.app.eval("main", "return window.__states;"), 10, what="overlay-state-changed"
        )
        self.assertEqual(len(states), 1, json.dumps(states))
        self.assertEqual(states[0]["errors"], [])
        self.assertTrue(states[0]["enabled"])
        self.assertEqual([w["label"] for w in states[0]["windows"]], ["overlay"])
        self.assertIsNone(self.app.proc.poll())

    def test_quit_ends_the_program_with_exit_code_zero(self):
        self.client.click(self.name, self.menu_path, self.item_id("Quit Velix"))
        self.assertEqual(self.app.wait(15), 0)


if __name__ == "__main__":
    unittest.main()
