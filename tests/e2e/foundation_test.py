"""Desktop end-to-end tests of the foundation: start-up, windows on a real X server,
the close rules, page permissions, embedded assets, events, local storage across a
kill, external links and overlays that wait for a compositor."""

import json
import signal
import tempfile
import textwrap
import unittest
from pathlib import Path

from desktop import Desktop, EvalError, Velix, wait_until

OVERLAY_LOADED = "[overlay] overlay script loaded"

# Records every event a page receives, beside the page's own listeners.
RECORD_EVENTS = """
  if (!globalThis.__e2eEvents) {
    globalThis.__e2eEvents = [];
    const dispatch = globalThis.__velixDispatch;
    globalThis.__velixDispatch = (event, payload) => {
      if (globalThis.__e2eEvents.length < 10000) globalThis.__e2eEvents.push([event, payload]);
      return dispatch?.(event, payload);
    };
  }
  return true;
"""


def install_link_handler(velix):
    """Makes a small program the system's handler of https: addresses; it writes
    each address it is given to a file."""
    opened = velix.home / "opened.txt"
    apps = velix.home / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    script = velix.home / "open-link.sh"
    script.write_text(f'#!/bin/sh\necho "$1" >> {opened}\n')
    script.chmod(0o755)
    (apps / "velix-e2e-open.desktop").write_text(
        textwrap.dedent(
            f"""\
            [Desktop Entry]
            Type=Application
            Name=Link recorder
            Exec={script} %u
            MimeType=x-scheme-handler/https;x-scheme-handler/http;
            NoDisplay=true
            """
        )
    )
    config = velix.home / "config"
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n"
        "x-scheme-handler/https=velix-e2e-open.desktop\n"
        "x-scheme-handler/http=velix-e2e-open.desktop\n"
    )
    return opened


class RunningProgramTest(unittest.TestCase):
    """One program on a composited desktop, shared by the tests of this class."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(start=10)
        cls.velix = Velix(cls.desktop)
        cls.opened = install_link_handler(cls.velix)
        cls.velix.start()
        try:
            cls.velix.wait_trace("setup: complete")
            cls.velix.wait_settings_page()
            cls.velix.wait_console(OVERLAY_LOADED)
        except AssertionError:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.velix.cleanup()
        cls.desktop.close()

    def window(self, label):
        wid = wait_until(lambda: self.desktop.window_by_role(label), what=f"window {label}")
        return wid, self.desktop.attrs(wid)

    def test_startup_trace_and_windows(self):
        lines = self.velix.trace().splitlines()
        self.assertIn("=== Velix starting ===", lines[0])
        entered = next(i for i, line in enumerate(lines) if "setup: entered" in line)
        startup = lines[entered + 1]
        self.assertIn("setup: windows at startup: [", startup)
        self.assertIn('"main"', startup)
        self.assertIn('"overlay"', startup)

        _, main = self.window("main")
        self.assertEqual(main["map_state"], "viewable")
        self.assertEqual(main["override_redirect"], "0")
        self.assertEqual((main["width"], main["height"]), ("960", "620"))
        self.assertEqual(self.desktop.run(["xprop", "-id", self.window("main")[0], "WM_NAME"]).stdout.strip(),
                         'WM_NAME(STRING) = "Velix"')

        # The overlay covers the monitor, above everything, with an empty input
        # shape, in a 32-bit visual; where it draws nothing the desktop shows.
        wid, overlay = self.window("overlay")
        self.assertEqual(overlay["override_redirect"], "1")
        self.assertEqual(overlay["map_state"], "viewable")
        self.assertEqual(overlay["depth"], "32")
        self.assertEqual((overlay["x"], overlay["y"], overlay["width"], overlay["height"]),
                         ("0", "0", "1920", "1080"))
        self.assertEqual(self.desktop.xprobe("input-shape", wid), "0")
        self.assertNotEqual(self.desktop.xprobe("pixel", 100, 100), "#000000")
        stacking = self.desktop.xprobe("stacking").splitlines()
        viewable = [line for line in stacking if " viewable " in line]
        self.assertIn("role=overlay", viewable[-1])

    def test_page_queries_answer_from_the_x_server(self):
        v = self.velix
        self.assertEqual(v.window_op("overlay", "outerPosition"), {"x": 0, "y": 0})
        self.assertEqual(v.window_op("overlay", "innerSize"), {"width": 1920, "height": 1080})
        self.assertTrue(v.window_op("overlay", "isVisible"))
        self.assertTrue(v.window_op("overlay", "isAlwaysOnTop"))
        self.assertEqual(v.window_op("overlay", "scaleFactor"), 1)
        monitor = v.window_op("overlay", "currentMonitor")
        self.assertEqual((monitor["x"], monitor["y"], monitor["width"], monitor["height"]),
                         (0, 0, 1920, 1080))
        self.assertEqual(len(v.window_op("main", "availableMonitors")), 1)
        # The settings page sizes its window for the section it opens on (Global).
        wait_until(lambda: v.window_op("main", "innerSize") == {"width": 960, "height": 650},
                   what="settings window at the Global section's size", timeout=60)
        self.assertEqual(v.window_op("main", "title"), "Velix")
        self.assertFalse(v.window_op("main", "isDecorated"))
        self.desktop.run(["xdotool", "mousemove", "300", "200"])
        wait_until(lambda: v.window_op("main", "cursorPosition") == {"x": 300, "y": 200},
                   what="cursor position")

    def test_settings_window_keeps_its_minimum_size(self):
        wid, _ = self.window("main")
        try:
            self.desktop.run(["xdotool", "windowsize", wid, "200", "150"])
            wait_until(lambda: self.desktop.attrs(wid)["width"] != "960", what="resize")
            self.assertEqual((self.desktop.attrs(wid)["width"], self.desktop.attrs(wid)["height"]), ("780", "480"))
            self.velix.window_op("main", "setSize", width=1000, height=700)
            wait_until(lambda: self.velix.window_op("main", "innerSize") == {"width": 1000, "height": 700},
                       what="page resize")
        finally:
            self.velix.window_op("main", "setSize", width=960, height=620)
            wait_until(lambda: self.desktop.attrs(wid)["width"] == "960", what="size restored")

    def test_overlay_close_request_is_refused(self):
        wid, _ = self.window("overlay")
        before = self.velix.trace().count("window_event: prevented close of overlay")
        self.desktop.xprobe("close", wid)
        wait_until(lambda: self.velix.trace().count("window_event: prevented close of overlay") == before + 1,
                   what="refused close")
        # The page's own close request takes the same path.
        self.assertIsNone(self.velix.window_op("overlay", "close"))
        wait_until(lambda: self.velix.trace().count("window_event: prevented close of overlay") == before + 2,
                   what="second refused close")
        self.assertEqual(self.desktop.attrs(wid)["map_state"], "viewable")
        self.assertNotIn("destroyed", self.velix.trace())

    def test_main_close_request_hides_it(self):
        for close in ("x", "page"):
            wid, _ = self.window("main")
            if close == "x":
                self.desktop.xprobe("close", wid)
            else:
                self.velix.window_op("main", "close")
            wait_until(lambda: self.desktop.attrs(wid).get("map_state") == "unmapped", what="main hidden")
            self.assertFalse(self.velix.window_op("main", "isVisible"))
            self.assertIsNone(self.velix.proc.poll())
            self.velix.window_op("main", "show")
            wait_until(lambda: self.desktop.attrs(wid).get("map_state") == "viewable", what="main shown")
        self.assertNotIn("window_event: main destroyed", self.velix.trace())

    def test_requests_outside_the_permissions_are_refused(self):
        v = self.velix
        for label in ("main", "overlay"):
            with self.assertRaises(EvalError) as refused:
                v.window_op(label, "setTitle", title="hacked")
            self.assertEqual(str(refused.exception), "window.setTitle not allowed by the window's permissions")
        self.assertEqual(v.window_op("main", "title"), "Velix")

        cases = [
            ({"kind": "invoke", "cmd": "no_such_command", "args": {}}, "command no_such_command not found"),
            ({"kind": "window", "op": "setSize", "args": {"width": "wide", "height": 10}},
             'invalid args `width` for command `window.setSize`: invalid type: string "wide", '
             "expected a finite number"),
            ({"kind": "window", "op": "openUrl", "args": {"url": "file:///etc/passwd"}},
             "invalid args `url` for command `window.openUrl`: only http:, https:, mailto: and tel: "
             "addresses can be opened"),
            ({"kind": "magic"}, 'unknown request kind "magic"'),
        ]
        for message, error in cases:
            with self.assertRaises(EvalError) as rejected:
                v.request("main", message)
            self.assertEqual(str(rejected.exception), error)
        # A non-text request never reaches the parser.
        value = v.eval("main", "try { await window.webkit.messageHandlers.velix.postMessage({kind: 'invoke'}); }"
                               " catch (e) { return e.message ?? String(e); }")
        self.assertEqual(value, "request must be a JSON text")
        # Commands the host registered pass the checks and reach the dispatcher.
        with self.assertRaises(EvalError) as bad_args:
            v.request("main", {"kind": "invoke", "cmd": "set_overlay_enabled", "args": {}})
        self.assertIn("invalid args `enabled` for command `set_overlay_enabled`", str(bad_args.exception))

    def test_assets_come_from_memory_with_the_index_fallback(self):
        fetch = "const r = await fetch(%s); return [r.status, r.headers.get('content-type'), await r.text()];"
        status, _, index = self.velix.eval("main", fetch % json.dumps("/index.html"))
        self.assertEqual(status, 200)
        self.assertIn("<title>Velix</title>", index)
        _, mime, overlay = self.velix.eval("main", fetch % json.dumps("/overlay"))
        self.assertIn("<title>Velix overlay</title>", overlay)
        self.assertTrue(mime.startswith("text/html"))
        for path in ("/no/such/page", "velix://localhost/../../etc/passwd", "/etc/passwd",
                     "/%2e%2e/%2e%2e/etc/passwd", "/assets/../../../../etc/hostname"):
            status, _, body = self.velix.eval("main", fetch % json.dumps(path))
            self.assertEqual((status, body), (200, index), path)
        # Another host under the scheme is not served at all.
        with self.assertRaises(EvalError):
            self.velix.eval("main", fetch % json.dumps("velix://etc/passwd"))

    def test_events_reach_every_page(self):
        v = self.velix
        for label in ("main", "overlay"):
            v.eval(label, RECORD_EVENTS)
        v.request("overlay", {"kind": "emit", "event": "e2e-ping", "payload": {"n": 1, "text": "é\"'"}})
        v.request("main", {"kind": "emit", "event": "e2e-only-main", "payload": [1], "target": "main"})
        pings = "return __e2eEvents.filter(([e]) => e.startsWith('e2e-'));"
        for label in ("main", "overlay"):
            wait_until(lambda: [e for e, _ in v.eval(label, pings)].count("e2e-ping") == 1, what=f"ping in {label}")
        self.assertIn(["e2e-ping", {"n": 1, "text": "é\"'"}], v.eval("main", pings))
        self.assertIn(["e2e-only-main", [1]], v.eval("main", pings))
        self.assertNotIn("e2e-only-main", [e for e, _ in v.eval("overlay", pings)])
        with self.assertRaises(EvalError):
            v.request("main", {"kind": "emit", "event": "x", "payload": None, "target": "nobody"})
        # The host's own events arrive too: the cursor feed reaches the overlay.
        self.desktop.run(["xdotool", "mousemove", "640", "480"])
        moves = "return __e2eEvents.filter(([e]) => e === 'cursor-move').map(([, p]) => p);"
        wait_until(lambda: {"x": 640, "y": 480} in v.eval("overlay", moves), what="cursor-move")

    def test_external_links_open_with_the_system_handler(self):
        v = self.velix
        v.eval("main", """
          const a = document.createElement('a');
          a.id = 'e2e-link'; a.href = 'https://example.org/velix-e2e'; a.target = '_blank';
          a.textContent = 'link';
          a.style.cssText = 'position:fixed;inset:0;z-index:99999;background:#fff;display:block';
          document.body.appendChild(a);
          return true;
        """)
        wid, attrs = self.window("main")
        x, y = int(attrs["x"]) + 400, int(attrs["y"]) + 300
        self.desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        wait_until(lambda: self.opened.exists() and "https://example.org/velix-e2e" in self.opened.read_text(),
                   what="link handed to the system handler")
        self.assertEqual(v.eval("main", "return location.href.split('#')[0]"), "velix://localhost/index.html")

        # A plain link away from the application is not followed.
        v.eval("main", "const a = document.getElementById('e2e-link'); a.removeAttribute('target');"
                       " a.href = 'https://example.org/elsewhere'; return true;")
        self.desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        v.eval("main", "await new Promise((r) => setTimeout(r, 300)); return true;")
        self.assertEqual(v.eval("main", "return location.href.split('#')[0]"), "velix://localhost/index.html")
        self.assertNotIn("elsewhere", self.opened.read_text())
        v.eval("main", "document.getElementById('e2e-link').remove(); return true;")


class RestartTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(start=10)
        self.home = Path(tempfile.mkdtemp(prefix="velix-e2e-"))
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        self.runs[-1].cleanup()
        self.desktop.close()

    def start(self):
        run = Velix(self.desktop, home=self.home).start()
        self.runs.append(run)
        return run

    def test_second_start_keeps_only_its_trace_and_the_pages_storage(self):
        first = self.start()
        first.wait_trace("setup: complete")
        first.wait_settings_page()
        first.eval("main", "localStorage.setItem('e2e-kept', 'written before the kill'); return true;")
        first.signal(signal.SIGKILL)
        first.wait()

        second = self.start()
        second.wait_trace("setup: complete")
        trace = second.trace()
        self.assertTrue(trace.splitlines()[0].endswith("=== Velix starting ==="))
        self.assertEqual(trace.count("=== Velix starting ==="), 1)
        self.assertEqual(trace.count("setup: entered"), 1)
        second.wait_settings_page()
        self.assertEqual(second.eval("main", "return localStorage.getItem('e2e-kept');"),
                         "written before the kill")
        # Every window shares the one storage.
        second.wait_console(OVERLAY_LOADED)

        def stored():
            try:
                return second.eval("overlay", "return localStorage.getItem('e2e-kept');")
            except EvalError:
                return None  # an overlay page between two loads has no storage yet
        self.assertEqual(wait_until(stored, 30, 0.2, what="the overlay page's storage"),
                         "written before the kill")


class CompositorTest(unittest.TestCase):
    def test_overlays_wait_for_a_compositor(self):
        with Desktop(start=10, compositor=False) as desktop:
            velix = Velix(desktop).start()
            try:
                velix.wait_trace("setup: complete")
                overlay = wait_until(lambda: desktop.window_by_role("overlay"), what="overlay window")
                # A transparent window without a compositor would paint the monitor black.
                self.assertEqual(desktop.attrs(overlay)["map_state"], "unmapped")
                self.assertEqual(desktop.attrs(desktop.window_by_role("main"))["map_state"], "viewable")

                desktop.start_compositor()
                wait_until(lambda: desktop.attrs(overlay)["map_state"] == "viewable", what="overlay shown")
                self.assertEqual(desktop.xprobe("input-shape", overlay), "0")
                wait_until(lambda: desktop.xprobe("pixel", 1800, 1000) != "#000000", what="desktop through the overlay")

                desktop.stop_compositor()
                wait_until(lambda: desktop.attrs(overlay)["map_state"] == "unmapped", what="overlay hidden")
                self.assertIsNone(velix.proc.poll())
            finally:
                velix.cleanup()


if __name__ == "__main__":
    unittest.main()
