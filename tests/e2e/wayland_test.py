"""A Wayland session: Weston's headless backend with XWayland. The program runs on
GDK's X11 backend through XWayland and says so in its trace log."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from desktop import VELIX, EvalError, Velix, wait_until


class WestonSession:
    """weston --backend=headless-backend.so --xwayland, with its own runtime directory.
    Offers the same `env` and `run` as Desktop, so Velix can start in it."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="velix-weston-"))
        os.chmod(self.dir, 0o700)
        self.socket = f"velix-wayland-{os.getpid()}"
        self.log = self.dir / "weston.log"
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(self.dir)
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", f"--socket={self.socket}",
             "--idle-time=0", f"--log={self.log}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        wait_until(lambda: (self.dir / self.socket).exists() or self.proc.poll() is not None, 20,
                   what="the Wayland socket")
        if self.proc.poll() is not None:
            raise RuntimeError("weston did not start:\n" + self._log_text())
        display = wait_until(self._x_display, 20, what="XWayland's display")
        self.env = dict(env, WAYLAND_DISPLAY=self.socket, DISPLAY=display,
                        XDG_SESSION_TYPE="wayland")

    def _log_text(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def _x_display(self):
        found = re.search(r"display (:\d+)", self._log_text())
        return found.group(1) if found else None

    def run(self, argv, check=True, **kw):
        return subprocess.run(argv, env=self.env, check=check, capture_output=True, text=True, **kw)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        shutil.rmtree(self.dir, ignore_errors=True)


@unittest.skipUnless(VELIX.exists(), "velix is not built")
@unittest.skipUnless(shutil.which("weston") and shutil.which("Xwayland"),
                     "weston and Xwayland are not installed")
class WaylandSessionTest(unittest.TestCase):
    def test_runs_on_xwayland_and_says_so(self):
        session = WestonSession()
        self.addCleanup(session.close)
        velix = Velix(session)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace("setup: complete", timeout=60)
        trace = velix.trace()
        self.assertIn("startup: Wayland session: using GDK's X11 backend (XWayland)", trace)
        self.assertIn("reconcile_overlay_windows: done", trace)
        # The overlays keep being looked after, and nothing has crashed.
        velix.wait_trace("watchdog: tick", timeout=30)
        self.assertIsNone(velix.proc.poll(), velix.stderr())
        self.assertFalse(velix.crash_path.exists(), velix.stderr())
        # A page reaches the host through the same bridge as on X11.
        status = wait_until(lambda: self._status(velix), 60, what="the overlay status")
        self.assertEqual([w["label"] for w in status["windows"]], ["overlay"])

    @staticmethod
    def _status(velix):
        try:
            return velix.request("main", {"kind": "invoke", "cmd": "get_overlay_status",
                                          "args": {}})
        except EvalError:
            return None  # the page has not loaded yet


if __name__ == "__main__":
    unittest.main()
