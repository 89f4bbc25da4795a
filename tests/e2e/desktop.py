"""Shared harness for the desktop end-to-end tests: a real X server with a window
manager and a compositor, and the real velix binary started in an isolated home."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VELIX_BUILD", ROOT / "build"))
# The build with the test hooks compiled in (the automation socket, the panic
# switch); `make run` starts the hook-free `velix`, which RELEASE names.
VELIX = BUILD / "velix_test"
RELEASE = BUILD / "velix"
XPROBE = BUILD / "velix_xprobe"


def free_display(start=40):
    n = start
    while Path(f"/tmp/.X11-unix/X{n}").exists() or Path(f"/tmp/.X{n}-lock").exists():
        n += 1
    return f":{n}"


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


# The compositing managers the desktop tests run under, by name.
COMPOSITORS = {
    "xcompmgr": ["xcompmgr"],
    "picom": ["picom", "--backend", "xrender", "--config", "/dev/null"],
}


class Desktop:
    """Xvfb (one monitor) with openbox and a compositing manager (xcompmgr,
    or picom when `compositor` names it)."""

    def __init__(self, width=1920, height=1080, compositor=True, wm=True, start=40):
        self.display = free_display(start)
        self.procs = []
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self._spawn(["Xvfb", self.display, "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"])
        wait_until(lambda: self.run(["xdpyinfo"], check=False).returncode == 0, 10, what="X server")
        if wm:
            self._spawn(["openbox"])
        self.compositor = None
        self.compositor_name = compositor if isinstance(compositor, str) else "xcompmgr"
        if compositor:
            self.start_compositor()
        time.sleep(0.3)

    def _spawn(self, argv):
        p = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def start_compositor(self):
        name = getattr(self, "compositor_name", "xcompmgr")
        self.compositor = self._spawn(COMPOSITORS[name])

    def stop_compositor(self):
        if self.compositor:
            self.compositor.terminate()
            self.compositor.wait(5)
            self.compositor = None

    def run(self, argv, check=True, **kw):
        return subprocess.run(argv, env=self.env, check=check, capture_output=True, text=True, **kw)

    def xprobe(self, *args, check=True):
        """Runs the X11 helper and returns its standard output."""
        return self.run([str(XPROBE), *map(str, args)], check=check).stdout.strip()

    def window_by_role(self, role):
        """The X window id of the program's window with that label, or None."""
        out = self.xprobe("find-role", role, check=False)
        return out.splitlines()[0] if out else None

    def attrs(self, window_id):
        """map_state, override_redirect, x, y, width, height, depth of a window."""
        out = self.xprobe("attrs", window_id, check=False)
        return dict(item.split("=", 1) for item in out.split()) if out else {}

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class EvalError(Exception):
    """A script or a bridge request failed inside a page."""


class Velix:
    """The real program in an isolated temporary directory, data and cache home."""

    def __init__(self, desktop, home=None, extra_env=None, automation=True, binary=None):
        self.desktop = desktop
        self.binary = Path(binary or VELIX)
        self.home = Path(home or tempfile.mkdtemp(prefix="velix-e2e-"))
        self.tmp = self.home / "tmp"
        self.tmp.mkdir(parents=True, exist_ok=True)
        self.env = dict(
            desktop.env,
            TMPDIR=str(self.tmp),
            HOME=str(self.home),
            XDG_DATA_HOME=str(self.home / "data"),
            XDG_CACHE_HOME=str(self.home / "cache"),
            XDG_CONFIG_HOME=str(self.home / "config"),
            # The single-instance lock lives here: each test's program is on its own.
            XDG_RUNTIME_DIR=str(self.home / "run"),
        )
        # The program's test hook: scripts evaluated in a page (see eval()).
        self.automation_path = self.home / "automation.sock"
        if automation:
            self.env["VELIX_TEST_AUTOMATION"] = str(self.automation_path)
        # Tests speak to the host through the settings page, also while its
        # window is hidden: it is kept unless a test asks for its release.
        self.env["VELIX_TEST_PAGE_RELEASE_MS"] = "0"
        self.env.update(extra_env or {})
        self.proc = None
        self._automation = None
        self.stdout_path = self.home / "stdout.log"
        self.stderr_path = self.home / "stderr.log"

    @property
    def trace_path(self):
        return self.tmp / "velix-trace.log"

    @property
    def crash_path(self):
        return self.tmp / "velix-crash.log"

    def start(self, argv_prefix=(), args=()):
        self._close_automation()
        self.automation_path.unlink(missing_ok=True)
        # The child keeps its own copies of the descriptors.
        with open(self.stdout_path, "ab") as out, open(self.stderr_path, "ab") as err:
            self.proc = subprocess.Popen(
                [*argv_prefix, str(self.binary), *args],
                env=self.env,
                stdout=out,
                stderr=err,
                start_new_session=True,
            )
        return self

    def trace(self):
        try:
            return self.trace_path.read_text()
        except FileNotFoundError:
            return ""

    def stdout(self):
        return self.stdout_path.read_text(errors="replace") if self.stdout_path.exists() else ""

    def stderr(self):
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def console(self):
        """The pages' console lines: WebKit writes them to the standard error stream
        (the program's own failure lines share it)."""
        return self.stderr()

    def wait_console(self, text, timeout=20.0):
        return wait_until(lambda: text in self.console(), timeout, what=f"console {text!r}")

    def wait_trace(self, text, timeout=20.0):
        return wait_until(lambda: text in self.trace(), timeout, what=f"trace line {text!r}")

    def wait_stdout(self, text, timeout=20.0):
        return wait_until(lambda: text in self.stdout(), timeout, what=f"stdout {text!r}")

    def wait_settings_page(self, timeout=30.0):
        """Waits until the settings page has drawn its window (its section bar)."""
        script = "return document.querySelector('nav[aria-label=\"Sections\"]') !== null;"

        def drawn():
            try:
                return self.eval("main", script)
            except EvalError:
                return False

        return wait_until(drawn, timeout, 0.2, what="the settings page")

    def signal(self, sig):
        self.proc.send_signal(sig)

    def wait(self, timeout=10.0):
        return self.proc.wait(timeout)

    def eval(self, window, script, timeout=20.0):
        """Runs `script` in the page of the window labelled `window` as the body of an
        async function and returns its value; a thrown error raises EvalError. The
        page reaches the host through __VELIX_HOST__.request(json text)."""
        if self._automation is None:
            sock = wait_until(self._connect, timeout, what="automation socket")
            self._automation = (sock, sock.makefile("rw", encoding="utf-8"))
        stream = self._automation[1]
        stream.write(json.dumps({"window": window, "script": script}) + "\n")
        stream.flush()
        line = stream.readline()
        if not line:
            raise EvalError("the program closed the automation connection")
        answer = json.loads(line)
        if not answer["ok"]:
            raise EvalError(answer["error"])
        return answer["value"]

    def _connect(self):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(str(self.automation_path))
        except OSError:
            sock.close()
            return None
        sock.settimeout(30)
        return sock

    def hide_settings_window(self, timeout=60):
        """Closes the settings window to the tray, once its page answers."""
        def hidden():
            try:
                self.window_op("main", "hide")
                return True
            except EvalError:
                return False
        wait_until(hidden, timeout, 0.5, what="the settings window hidden")

    def frames(self, window="overlay"):
        """The overlay page's frame counters (display, drawn, painted, sleeping),
        or None while its script has not run yet."""
        return self.eval(window, "return globalThis.__velixBench?.frames() ?? null;")

    def wait_frames(self, n, window="overlay", guard=180, kind="display", simulated_ms=0):
        """Waits until the overlay page has seen `n` more display frames (or
        drawn `n` more frames, with kind="drawn") and, with `simulated_ms`,
        until its simulation has stepped that far too (a slow page steps less
        than its clock). The guard only stops a page that has stopped drawing
        altogether."""
        start = wait_until(lambda: self.frames(window), guard, 0.1,
                           what=f"the frame counters of {window}")

        def done():
            now = self.frames(window)
            return (now[kind] >= start[kind] + n
                    and now["simulated"] >= start["simulated"] + simulated_ms)
        wait_until(done, guard, 0.1, what=f"{n} {kind} frames in {window}")

    def request(self, window, message):
        """Sends one bridge request from a page; returns the parsed reply or raises
        EvalError with the rejection text."""
        script = (
            "try { const reply = await __VELIX_HOST__.request(%s);"
            " return { reply: reply === '' ? null : JSON.parse(reply) }; }"
            " catch (e) { return { error: e instanceof Error ? e.message : String(e) }; }"
            % json.dumps(json.dumps(message))
        )
        result = self.eval(window, script)
        if "error" in result:
            raise EvalError(result["error"])
        return result.get("reply")

    def window_op(self, window, op, **args):
        return self.request(window, {"kind": "window", "op": op, "args": args})

    def _close_automation(self):
        if self._automation:
            for part in reversed(self._automation):
                try:
                    part.close()
                except OSError:
                    pass
            self._automation = None

    def stop(self):
        self._close_automation()
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.home, ignore_errors=True)
