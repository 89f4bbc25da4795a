"""The tray icon over D-Bus: a StatusNotifierWatcher of our own under
dbus-run-session, the real program registering its item, and the dbusmenu calls a
panel would make."""

import json
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402

HERE = Path(__file__).resolve().parent
# Debian's /usr/bin/python3 carries the gi bindings the watcher and client need.
SYSTEM_PYTHON = "/usr/bin/python3"
WATCHER = str(HERE / "sni_watcher.py")

# Keeps every "overlay-state-changed" payload the page receives in window.__states.
RECORD_STATES = """
if (location.href.startsWith("about:")) throw new Error("the page has not loaded yet");
window.__states = [];
let inner = globalThis.__velixDispatch;
const wrapper = (name, payload) => {
  if (name === "overlay-state-changed") window.__states.push(payload);
  return inner?.(name, payload);
};
Object.defineProperty(globalThis, "__velixDispatch", {
  configurable: true,
  get: () => wrapper,
  set: (f) => { inner = f; },
});
return true;
"""

# Keeps commands running on the host's command threads, none awaited: the switch
# (to the state it is in) waits for the main thread, the status queries the
# windows through it, the others take a lock or send an event.
FLOOD_COMMANDS = """
if (location.href.startsWith("about:")) throw new Error("the page has not loaded yet");
const send = (cmd, args) =>
  __VELIX_HOST__.request(JSON.stringify({ kind: "invoke", cmd, args })).catch(() => {});
window.__flood = setInterval(() => {
  send("set_overlay_enabled", { enabled: true });
  send("get_overlay_status", {});
  send("get_system_metrics", {});
  send("broadcast_settings", { payload: { global: {}, trails: [] } });
}, 20);
return true;
"""

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class WatcherSession:
    """dbus-run-session running the test watcher; its stdout reports the bus
    address and every registration."""

    def __init__(self):
        # Its own process group: dbus-run-session leaves its bus daemon and the
        # watcher behind when it is ended alone.
        # A bus with no activatable services: otherwise the web processes' accessibility
        # support starts an AT-SPI registry on it, which at times stalls the item's
        # registration.
        self.config = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        self.config.write(BUS_CONFIG)
        self.config.close()
        self.proc = subprocess.Popen(
            ["dbus-run-session", f"--config-file={self.config.name}", "--", SYSTEM_PYTHON,
             WATCHER],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
            start_new_session=True,
        )
        self.lines = []
        # Read on a thread, so a watcher that stays silent cannot hang the test.
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.address = self._next("address ").split(" ", 1)[1]

    def _read(self):
        for line in self.proc.stdout:
            self.queue.put(line.strip())
        self.queue.put(None)

    def _next(self, prefix, timeout=60.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                line = None
            if line is None:
                raise AssertionError(f"watcher said no {prefix!r}: {self.lines}")
            self.lines.append(line)
            if line.startswith(prefix):
                return line

    def next_registration(self):
        _, name, path = self._next("registered ").split(" ")
        return name, path

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(5)
        os.unlink(self.config.name)



@unittest.skipUnless(VELIX.exists(), "velix is not built")
class TrayTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(start=63)
        self.addCleanup(self.desktop.close)
        self.watcher = WatcherSession()
        self.addCleanup(self.watcher.close)
        self.app = Velix(self.desktop, extra_env={
            "DBUS_SESSION_BUS_ADDRESS": self.watcher.address,
            # No accessibility bus: it would be activated on the test bus.
            "NO_AT_BRIDGE": "1",
        })
        self.addCleanup(self.app.cleanup)
        self.app.start()
        self.app.wait_trace("setup: complete")
        self.name, self.path = self.watcher.next_registration()
        self.item = self.client("item", self.name, self.path)
        self.menu_path = self.item["menu"]

    def client(self, *args):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.watcher.address)
        out = subprocess.run([SYSTEM_PYTHON, WATCHER, *map(str, args)], env=env, check=True,
                             capture_output=True, text=True, timeout=30).stdout
        return json.loads(out)

    def menu(self):
        return wait_until(lambda: self.client("menu", self.name, self.menu_path), 10,
                          what="tray menu")

    def click(self, label):
        item_id = next(i for i, text, *_ in self.menu() if text == label)
        self.client("click", self.name, self.menu_path, item_id)

    def _try_eval(self, window, script):
        try:
            return self.app.eval(window, script)
        except EvalError:
            return False

    def test_item_registers_with_tooltip_and_the_three_entries(self):
        self.assertIn("Velix", (self.item["title"], self.item["tooltip"]))
        # The compiled-in logo, handed over as a PNG file.
        icon = Path(self.item["icon_theme_path"] or "", self.item["icon"] or "")
        if icon.suffix != ".png":
            icon = icon.with_suffix(".png")
        self.assertEqual(icon.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
        entries = self.menu()
        self.assertEqual([text for _, text, *_ in entries],
                         ["Show Settings", "Repair Overlay", "Quit Velix"])
        for _, text, enabled, visible, kind in entries:
            self.assertTrue(enabled and visible, text)
            self.assertEqual(kind, "standard", text)

    def test_repair_overlay_announces_a_status_with_no_errors(self):
        wait_until(lambda: self._try_eval("main", RECORD_STATES), 20, what="the settings page")
        self.click("Repair Overlay")
        states = wait_until(
            lambda: self.app.eval("main", "return window.__states;"), 10, what="overlay-state-changed"
        )
        self.assertEqual(len(states), 1, json.dumps(states))
        self.assertEqual(states[0]["errors"], [])
        self.assertTrue(states[0]["enabled"])
        self.assertEqual([w["label"] for w in states[0]["windows"]], ["overlay"])
        self.assertIsNone(self.app.proc.poll())

    def test_quit_ends_the_program_with_exit_code_zero(self):
        self.click("Quit Velix")
        self.assertEqual(self.app.wait(15), 0)

    def test_quit_while_commands_are_in_flight_ends_cleanly_every_time(self):
        for round in range(4):
            if round > 0:
                self.app.start()
                self.app.wait_trace("setup: complete")
                self.name, self.path = self.watcher.next_registration()
                self.menu_path = self.client("item", self.name, self.path)["menu"]
            wait_until(lambda: self._try_eval("main", FLOOD_COMMANDS), 20,
                       what="commands in flight")
            self.click("Quit Velix")
            self.assertEqual(self.app.wait(20), 0, self.app.stderr())
            self.assertFalse(self.app.crash_path.exists(), self.app.stderr())
            self.assertNotIn("VELIX", self.app.stderr())


if __name__ == "__main__":
    unittest.main()
