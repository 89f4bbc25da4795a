"""Host messaging in the real program: the cursor feed as the pages see it, the
enable switch, the settings broadcast, the system metrics and argument errors."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import VELIX, XPROBE, Desktop, EvalError, Velix, wait_until  # noqa: E402

# Records every event the page receives into window.__events as [name, payload].
# Installed once per page, around whatever dispatcher the page has or installs
# later; later calls only empty the list.
RECORD = """
if (location.href.startsWith("about:")) throw new Error("the page has not loaded yet");
window.__events = [];
if (!window.__recording) {
  window.__recording = true;
  let inner = globalThis.__velixDispatch;
  const wrapper = (name, payload) => {
    window.__events.push([name, payload]);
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


def invoke(cmd, args=None):
    return {"kind": "invoke", "cmd": cmd, "args": args or {}}


@unittest.skipUnless(VELIX.exists(), "velix is not built")
class MessagingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(start=60)
        cls.app = Velix(cls.desktop)
        cls.app.start()
        try:
            cls.app.wait_trace("setup: complete")
        except AssertionError:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.cleanup()
        cls.desktop.close()

    def setUp(self):
        for window in ("main", "overlay"):
            wait_until(lambda w=window: self._try_record(w), 20, what=f"page {window}")

    def _try_record(self, window):
        try:
            return self.app.eval(window, RECORD)
        except EvalError:
            return False

    def events(self, window, name=None):
        got = self.app.eval(window, "return window.__events;")
        return [e for e in got if name is None or e[0] == name]

    def clear(self, window):
        self.app.eval(window, "window.__events.length = 0; return true;")

    def call(self, cmd, args=None, window="main"):
        return self.app.request(window, invoke(cmd, args))

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *map(str, args)])

    def test_cursor_move_carries_the_pointer_position_and_one_click_per_press(self):
        # Events reach both pages as messages to the web processes' module,
        # not as scripts to evaluate.
        for window in ("main", "overlay"):
            self.assertIn(f"[shell] {window}: events go to the page as messages", self.app.stderr())
        self.xdotool("mousemove", 345, 267)
        for window in ("main", "overlay"):
            wait_until(
                lambda w=window: any(p == {"x": 345, "y": 267}
                                     for _, p in self.events(w, "cursor-move")),
                10, what=f"cursor-move at the pointer in {window}",
            )
        # Moves keep coming with the cursor at rest.
        self.clear("overlay")
        resting = wait_until(
            lambda: (got := self.events("overlay", "cursor-move")) and len(got) > 5 and got,
            20, what="cursor-move events with the cursor at rest")
        self.assertTrue(all(p == {"x": 345, "y": 267} for _, p in resting))

        self.xdotool("mousemove", 800, 600)
        wait_until(lambda: self.events("overlay", "cursor-move")[-1][1] == {"x": 800, "y": 600},
                   10, what="cursor-move after the second move")
        for window in ("main", "overlay"):
            self.clear(window)
        self.xdotool("mousedown", 1)
        time.sleep(0.4)
        self.xdotool("mouseup", 1)
        time.sleep(0.2)
        self.xdotool("click", 3)  # the right button produces nothing
        time.sleep(0.2)
        for window in ("main", "overlay"):
            got = self.events(window)
            cursor = [e for e in got if e[0].startswith("cursor-")]
            clicks = [i for i, e in enumerate(cursor) if e[0] == "cursor-click"]
            self.assertEqual(len(clicks), 1, window)
            click = cursor[clicks[0]]
            self.assertEqual(click[1], {"x": 800, "y": 600})
            self.assertEqual(cursor[clicks[0] + 1], ["cursor-move", {"x": 800, "y": 600}])

    def test_switching_off_hides_every_overlay_traces_and_announces(self):
        try:
            status = self.call("set_overlay_enabled", {"enabled": False})
            self.assertFalse(status["enabled"])
            self.assertEqual([w["label"] for w in status["windows"]], ["overlay"])
            self.assertTrue(all(not w["visible"] for w in status["windows"]))
            self.app.wait_trace("set_overlay_enabled: enabled=false")
            announced = wait_until(lambda: self.events("main", "overlay-state-changed"), 10,
                                   what="overlay-state-changed")
            self.assertEqual(announced[-1][1], status)
            if XPROBE.exists():
                wid = self.desktop.window_by_role("overlay")
                self.assertIsNotNone(wid)
                wait_until(lambda: self.desktop.attrs(wid).get("map_state") == "unmapped", 10,
                           what="the overlay unmapped")
            # The hidden overlay's page gets no pointer events; the shown settings
            # page goes on getting them.
            self.clear("overlay")
            self.clear("main")
            wait_until(lambda: len(self.events("main", "cursor-move")) >= 3, 20,
                       what="cursor-move events in the settings page")
            self.assertEqual(self.events("overlay", "cursor-move"), [])
        finally:
            self.assertTrue(self.call("set_overlay_enabled", {"enabled": True})["enabled"])
        # The X server maps the window once the request has gone through.
        wait_until(lambda: all(w["visible"] for w in self.call("get_overlay_status")["windows"]),
                   10, what="overlays shown again")

    def test_broadcast_reaches_every_page_and_the_snapshot(self):
        # The settings page sends its stored settings twice as it starts (with the
        # overlay switch, then once more in full); let both land first so neither
        # comes between this test's send and its checks.
        before = wait_until(lambda: (lambda s: s if s["revision"] >= 2 else None)(
            self.call("get_overlay_snapshot")), 60, what="the settings page's start-up sends")
        payload = {
            "global": {"overlayEnabled": True, "futureKey": [1, 2.5]},
            "trails": [{"leashLength": 1.50, "color": "#ff8800", "unknown": None}],
        }
        self.assertIsNone(self.call("broadcast_settings", {"payload": payload}))
        echoed = {
            "global": {"overlayEnabled": True, "futureKey": [1, 2.5]},
            "trails": [{"leashLength": 1.5, "color": "#ff8800", "unknown": None}],
        }
        for window in ("main", "overlay"):
            got = wait_until(lambda w=window: self.events(w, "settings-changed"), 10,
                             what=f"settings-changed in {window}")
            self.assertEqual(got[-1][1], echoed)
        after = self.call("get_overlay_snapshot")
        self.assertEqual(after["settings"], echoed)
        self.assertEqual(after["revision"], before["revision"] + 1)

    def test_system_metrics_are_plausible(self):
        m = self.call("get_system_metrics")
        self.assertEqual(set(m), {"cpu_usage", "memory_used_mb", "memory_total_mb",
                                  "memory_percent"})
        with open("/proc/meminfo") as meminfo:
            total_kb = int(next(line.split()[1] for line in meminfo
                                if line.startswith("MemTotal:")))
        self.assertEqual(m["memory_total_mb"], total_kb * 1024 // 1048576)
        self.assertLessEqual(m["memory_used_mb"], m["memory_total_mb"])
        self.assertTrue(0 <= m["cpu_usage"] <= 100)
        self.assertTrue(0 < m["memory_percent"] <= 100)

    def test_missing_or_ill_typed_arguments_reject_and_change_nothing(self):
        before = self.call("get_overlay_snapshot")
        trace_before = self.app.trace()
        cases = [
            ("set_overlay_enabled", {},
             "invalid args `enabled` for command `set_overlay_enabled`: "
             "command set_overlay_enabled missing required key enabled"),
            ("set_overlay_enabled", {"enabled": "false"},
             "invalid args `enabled` for command `set_overlay_enabled`: "
             'invalid type: string "false", expected a boolean'),
            ("broadcast_settings", {"payload": {"global": {"overlayEnabled": False}, "trails": {}}},
             "invalid args `payload` for command `broadcast_settings`: "
             "invalid type: map, expected a sequence"),
            ("overlay_renderer_heartbeat", {"label": None},
             "invalid args `label` for command `overlay_renderer_heartbeat`: "
             "invalid type: null, expected a string"),
        ]
        for cmd, args, error in cases:
            with self.subTest(cmd=cmd, args=args):
                with self.assertRaises(EvalError) as raised:
                    self.call(cmd, args)
                self.assertEqual(str(raised.exception), error)
        self.assertEqual(self.call("get_overlay_snapshot"), before)
        added = self.app.trace()[len(trace_before):]
        self.assertNotIn("set_overlay_enabled", added)
        self.assertNotIn("broadcast_settings: received", added)
        self.assertEqual(self.events("main", "overlay-state-changed"), [])


if __name__ == "__main__":
    unittest.main()
