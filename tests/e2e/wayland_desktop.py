"""Wayland desktops for the end-to-end tests: headless KWin, GNOME Shell and sway,
each with XWayland, a native
Wayland window that reports the pointer events it receives, the compositor's own
pointer moved by its fake input, and screenshots taken by the compositor.

A session offers the same `env` and `run` as desktop.Desktop, so Velix starts in it
through XWayland like on any X server."""

import json
import os
import pwd
import re
import signal
import shutil
import subprocess
import tempfile
import threading
from pathlib import Path

from desktop import BUILD, wait_until

HERE = Path(__file__).resolve().parent
WLINPUT = BUILD / "velix_wlinput"
# Debian's interpreter: the native window needs its GTK bindings (python3-gi).
SYSTEM_PYTHON = "/usr/bin/python3"


def kwin_available():
    return bool(shutil.which("kwin_wayland") and shutil.which("dbus-daemon")
                and shutil.which("Xwayland") and WLINPUT.exists())


# sway will not run as root: a test run by root starts it as this user (made by
# scripts/install-deps.sh).
SWAY_USER = "velix-test"


def sway_user():
    """The user sway runs as: None for the test's own, else the password entry
    of the test user; raises KeyError when root has no test user."""
    return pwd.getpwnam(SWAY_USER) if os.geteuid() == 0 else None


def sway_available():
    if not (shutil.which("sway") and shutil.which("dbus-daemon") and shutil.which("Xwayland")
            and shutil.which("xhost") and WLINPUT.exists()):
        return False
    try:
        sway_user()
    except KeyError:
        return False
    return True


def gnome_shell_available():
    return bool(shutil.which("gnome-shell") and shutil.which("dbus-daemon")
                and shutil.which("Xwayland") and shutil.which("unshare"))


class SessionBus:
    """A private D-Bus session bus in `folder`."""

    def __init__(self, folder):
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={folder}/bus"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        stop(self.proc)


def native_origin(native, pointer, first=(600, 330), second=(610, 335)):
    """Where the compositor placed a native window, from where two motions at
    known points (inside the window wherever it is placed) land in it. The
    pair is found by its step: the window first sees the pointer enter where
    the compositor had it, and the first move may come only as that; the
    moves are made again until both arrive."""
    (x1, y1), (x2, y2) = first, second
    count = len(native.events("motion"))

    def second_of_pair():
        seen = native.events("motion")[count:]
        return next((b for a, b in zip(seen, seen[1:])
                     if (b[0] - a[0], b[1] - a[1]) == (x2 - x1, y2 - y1)), None)

    def moved():
        pointer.move(x1, y1)
        pointer.move(x2, y2)
        try:
            return wait_until(second_of_pair, 2)
        except AssertionError:
            return None  # not both yet: move again

    x, y = wait_until(moved, 30, 0, what="the native window's first motions")
    return x2 - x, y2 - y


def stop(proc, timeout=10):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)
    for pipe in (proc.stdin, proc.stdout, proc.stderr):
        if pipe:
            pipe.close()


class CompositorSession:
    """What a headless Wayland compositor's session offers a test: its own
    folder (mode 0700, its XDG_RUNTIME_DIR), a session bus, the environment
    its clients run in, native windows, calls on its bus and screenshots."""

    prefix = "velix-wayland-"

    def __init__(self, width=1280, height=720):
        self.dir = Path(tempfile.mkdtemp(prefix=self.prefix))
        os.chmod(self.dir, 0o700)
        self.width, self.height = width, height
        self.procs = []
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        raise NotImplementedError

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)
        if getattr(self, "bus", None):
            self.bus.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def client_env(self, **extra):
        """The environment of a client of this session, before it has a display."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(
            XDG_RUNTIME_DIR=str(self.dir),
            XDG_CONFIG_HOME=str(self.dir / "config"),
            XDG_DATA_HOME=str(self.dir / "data"),
            XDG_CACHE_HOME=str(self.dir / "cache"),
            DBUS_SESSION_BUS_ADDRESS=self.bus.address,
            **extra,
        )
        return env

    def log_text(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def run(self, argv, check=True, **kw):
        return subprocess.run(argv, env=self.env, check=check, capture_output=True, text=True, **kw)

    def native_window(self, width, height):
        window = NativeWindow(self.env, width, height)
        self.procs.append(window.proc)
        return window

    def dbus_call(self, dest, path, iface, method, signature="()", args=()):
        """One method call on the session's bus; returns the reply's values."""
        out = self.run([SYSTEM_PYTHON, str(HERE / "dbus_tool.py"), "call", dest, path, iface,
                        method, signature, json.dumps(list(args))], check=False)
        if out.returncode != 0:
            raise DBusError(out.stdout.strip() or out.stderr.strip())
        return json.loads(out.stdout)

    def take_screenshot(self, command):
        """A screenshot the compositor takes through `dbus_tool.py command`, which
        writes a header line (width, height, stride) and then the pixels."""
        path = self.dir / "screenshot.raw"
        self.run([SYSTEM_PYTHON, str(HERE / "dbus_tool.py"), command, str(path)])
        raw = path.read_bytes()
        header, data = raw.split(b"\n", 1)
        width, height, stride = map(int, header.split())
        return Screenshot(width, height, stride, data)


class KWinSession(CompositorSession):
    """kwin_wayland --virtual with XWayland and its own runtime folder and session bus.

    Debian's binary carries a file capability (cap_sys_resource) that exec refuses in
    a container: a plain copy, still named kwin_wayland (KWin reads its own name),
    runs instead. The permission checks of the fake-input protocol and of the
    screenshot interface are switched off: the test programs are not installed
    where KWin's .desktop lookup would trust them.

    KWin runs without its global shortcuts service unless `global_shortcuts`."""

    prefix = "velix-kwin-"

    def __init__(self, width=1280, height=720, scale=1, outputs=1, global_shortcuts=False):
        self.scale, self.outputs = scale, outputs
        self.global_shortcuts = global_shortcuts
        super().__init__(width, height)

    def _start(self):
        binary = self.dir / "bin" / "kwin_wayland"
        binary.parent.mkdir()
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        binary.chmod(0o755)
        self.bus = SessionBus(self.dir)
        self.socket = self.dir / "wayland-0"
        display_file = self.dir / "x-display"
        self.log = self.dir / "kwin.log"
        env = self.client_env(KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                              KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")
        with open(self.log, "wb") as log:
            self.kwin = subprocess.Popen(
                [str(binary), "--virtual", "--width", str(self.width), "--height",
                 str(self.height), "--scale", str(self.scale), "--output-count",
                 str(self.outputs), "--socket", self.socket.name, "--xwayland",
                 "--no-lockscreen", "--no-kactivities",
                 *([] if self.global_shortcuts else ["--no-global-shortcuts"]),
                 # Started once XWayland runs: tells the test its display.
                 f"sh -c 'printf %s \"$DISPLAY\" > {display_file}'"],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(self.kwin)
        display = wait_until(lambda: self._display(display_file), 60,
                             what="KWin's XWayland display")
        # The socket's full path: a program with its own XDG_RUNTIME_DIR (as Velix
        # in the tests) still finds it.
        self.env = dict(env, WAYLAND_DISPLAY=str(self.socket), DISPLAY=display,
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE")

    def _display(self, path):
        if self.kwin.poll() is not None:
            raise RuntimeError("kwin_wayland stopped:\n" + self.log_text())
        text = path.read_text() if path.exists() else ""
        return text or None

    def pointer(self):
        pointer = FakePointer(self.env)
        self.procs.append(pointer.proc)
        return pointer

    def screenshot(self):
        """The whole workspace, taken by KWin."""
        return self.take_screenshot("kwin-screenshot")


# Floating windows at known places: the native window, and an X11 window (a
# probe window of class VelixX11Probe) beside it.
SWAY_CONFIG = """output HEADLESS-1 resolution {width}x{height} position 0 0
xwayland force
default_border none
default_floating_border none
focus_follows_mouse no
for_window [title="velix-native-test"] floating enable, move absolute position {native_x} {native_y}
for_window [class="VelixX11Probe"] floating enable, move absolute position {x11_x} {x11_y}
exec sh -c 'xhost +si:localuser:{client_user} >/dev/null && printf "%s %s" "$WAYLAND_DISPLAY" "$DISPLAY" > {displays}'
"""


class SwaySession(CompositorSession):
    """sway on wlroots' headless backend (software rendering) with XWayland,
    its own runtime folder and session bus. Run by root, sway runs as the test
    user, and XWayland lets root's clients in. Its seat has no pointer until
    the test's virtual pointer (velix_wlinput) exists: take `pointer()` first.

    Windows float where the config puts them: the native window's top-left
    corner at `native_origin`, an X11 probe window's at `x11_origin`."""

    prefix = "velix-sway-"
    native_origin = (560, 120)
    x11_origin = (40, 120)

    def _start(self):
        user = sway_user()
        if user is not None:
            os.chown(self.dir, user.pw_uid, user.pw_gid)
        self.bus = SessionBus(self.dir)
        displays = self.dir / "displays"
        config = self.dir / "sway.conf"
        config.write_text(SWAY_CONFIG.format(
            width=self.width, height=self.height, native_x=self.native_origin[0],
            native_y=self.native_origin[1], x11_x=self.x11_origin[0], x11_y=self.x11_origin[1],
            client_user=pwd.getpwuid(os.geteuid()).pw_name, displays=displays))
        self.log = self.dir / "sway.log"
        env = self.client_env()
        sway_env = dict(env, HOME=str(self.dir), WLR_BACKENDS="headless",
                        WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        as_user = {} if user is None else dict(user=user.pw_uid, group=user.pw_gid,
                                                extra_groups=[])
        with open(self.log, "wb") as log:
            self.sway = subprocess.Popen(
                ["sway", "--config", str(config)], env=sway_env, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True, **as_user)
        self.procs.append(self.sway)
        wayland, display = wait_until(lambda: self._displays(displays), 60,
                                      what="sway's Wayland and XWayland displays")
        self.socket = self.dir / wayland
        self.env = dict(env, WAYLAND_DISPLAY=str(self.socket), DISPLAY=display,
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")

    def _displays(self, path):
        if self.sway.poll() is not None:
            raise RuntimeError("sway stopped:\n" + self.log_text())
        words = path.read_text().split() if path.exists() else []
        return words if len(words) == 2 else None

    def pointer(self):
        pointer = FakePointer(self.env, extent=(self.width, self.height))
        self.procs.append(pointer.proc)
        return pointer

    def x11_window(self):
        """A plain X11 window (on XWayland) at `x11_origin`, 400 x 300."""
        proc = subprocess.Popen(
            [SYSTEM_PYTHON, str(HERE / "probe_window.py"), "VelixX11Probe", "0", "0"],
            env=dict(self.env, GDK_BACKEND="x11"), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        self.procs.append(proc)
        if proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the X11 window did not start")
        return proc


# The system bus GNOME Shell gets: private, open to its own processes, and with no
# services to start (the machine's own services stay out of the test).
PRIVATE_SYSTEM_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow send_type="signal"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
"""

# Runs in a mount namespace of its own: the machine's /run/systemd would make
# the shell look for a logind session, and it needs a system bus.
GNOME_SHELL_START = """set -e
mount -t tmpfs tmpfs /run/systemd
mount -t tmpfs tmpfs /run/dbus
dbus-daemon --config-file="$1" --nofork --nopidfile &
while [ ! -S /run/dbus/system_bus_socket ]; do sleep 0.05; done
exec gnome-shell --headless --virtual-monitor "$2" --wayland-display="$3" --unsafe-mode
"""

EXTENSIONS = HERE.parent.parent / "packaging" / "gnome-shell"
GNOME_EXTENSION = "velix-pointer@velix.io"


class GnomeSession(CompositorSession):
    """gnome-shell --headless with one virtual monitor, XWayland, its own runtime
    folder and session bus, and the Velix extension installed system-wide (in a
    data folder of its own) but not enabled. Unsafe mode lets the test move the
    pointer (a Clutter virtual device, through Eval) and take screenshots."""

    prefix = "velix-gnome-"

    def _start(self):
        self.bus = SessionBus(self.dir)
        (self.dir / "system-bus.conf").write_text(PRIVATE_SYSTEM_BUS)
        (self.dir / "start-shell.sh").write_text(GNOME_SHELL_START)
        share = self.dir / "share" / "gnome-shell" / "extensions"
        shutil.copytree(EXTENSIONS / GNOME_EXTENSION, share / GNOME_EXTENSION)
        self.log = self.dir / "gnome-shell.log"
        self.socket = self.dir / "wayland-gs"
        env = self.client_env(
            XDG_DATA_DIRS=f"{self.dir / 'share'}:/usr/local/share:/usr/share",
            # The settings live and die with the shell.
            GSETTINGS_BACKEND="memory",
        )
        with open(self.log, "wb") as log:
            self.shell = subprocess.Popen(
                ["unshare", "-m", "sh", str(self.dir / "start-shell.sh"),
                 str(self.dir / "system-bus.conf"), f"{self.width}x{self.height}",
                 self.socket.name],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        display = wait_until(self._display, 90, what="GNOME Shell's XWayland display")
        # XWayland takes X clients with the cookie mutter wrote for the session.
        cookie = wait_until(lambda: next(self.dir.glob(".mutter-Xwaylandauth.*"), None), 30,
                            what="XWayland's authority file")
        self.env = dict(env, WAYLAND_DISPLAY=str(self.socket), DISPLAY=display,
                        XAUTHORITY=str(cookie), XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP="GNOME")
        # The shell answers once its start-up is done; it starts in the overview.
        wait_until(lambda: self._eval_or_none("Main.layoutManager._startingUp === false"), 60,
                   what="GNOME Shell's start-up")
        self.eval("Main.overview.hide(); Main.messageTray.bannerBlocked = true; true")
        wait_until(lambda: self.eval("!Main.overview.visible && !Main.overview.animationInProgress"),
                   30, what="the overview to close")

    def _display(self):
        if self.shell.poll() is not None:
            raise RuntimeError("gnome-shell stopped:\n" + self.log_text())
        found = re.search(r"Using public X11 display (:\d+)", self.log_text())
        return found.group(1) if found else None

    def eval(self, script):
        """Runs `script` inside the shell; the value of its last expression (the
        shell hands it over as JSON)."""
        ok, result = self.dbus_call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                    "Eval", "(s)", [script])
        if not ok:
            raise DBusError(result)
        return json.loads(result) if result else None

    def _eval_or_none(self, script):
        try:
            return self.eval(script)
        except DBusError:
            return None  # not on the bus yet

    def set_extension(self, enabled):
        method = "EnableExtension" if enabled else "DisableExtension"
        self.dbus_call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                       method, "(s)", [GNOME_EXTENSION])
        # The shell's states: 1 enabled; 2 disabled, 6 found but never enabled.
        wanted = (1,) if enabled else (2, 6)
        wait_until(lambda: self.extension_state() in wanted, 30,
                   what=f"the extension {'enabled' if enabled else 'disabled'}")

    def extension_state(self):
        info = self.dbus_call("org.gnome.Shell", "/org/gnome/Shell",
                              "org.gnome.Shell.Extensions", "GetExtensionInfo", "(s)",
                              [GNOME_EXTENSION])[0]
        return info.get("state")

    def pointer(self):
        return GnomePointer(self)

    def screenshot(self):
        """The whole screen, taken by the shell."""
        return self.take_screenshot("gnome-screenshot")

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)
        shell = getattr(self, "shell", None)
        if shell is not None and shell.poll() is None:
            # The shell, its system bus and XWayland share the process group.
            try:
                os.killpg(shell.pid, signal.SIGTERM)
                shell.wait(15)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
            try:
                os.killpg(shell.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            shell.wait(5)
        if getattr(self, "bus", None):
            self.bus.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def move_and_wait(native, pointer, origin, x, y):
    """Moves the pointer to (x, y) and waits until the native window, placed at
    `origin`, reports the motion there."""
    local = (x - origin[0], y - origin[1])
    count = len(native.events("motion"))
    pointer.move(x, y)
    wait_until(lambda: local in native.events("motion")[count:], 30,
               what=f"the native window's motion at {(x, y)}")


class GnomePointer:
    """GNOME Shell's pointer, moved and clicked by a Clutter virtual device."""

    DEVICE = ("(global.__velixTestPointer ??= Clutter.get_default_backend().get_default_seat()"
              ".create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE))")

    def __init__(self, session):
        self.session = session
        session.eval("globalThis.Clutter = imports.gi.Clutter; globalThis.GLib = imports.gi.GLib;"
                     f" {self.DEVICE}; true")

    def move(self, x, y):
        self.session.eval(f"{self.DEVICE}.notify_absolute_motion(GLib.get_monotonic_time(), "
                          f"{x}, {y}); true")

    def click(self):
        for state in ("PRESSED", "RELEASED"):
            self.session.eval(f"{self.DEVICE}.notify_button(GLib.get_monotonic_time(), "
                              f"Clutter.BUTTON_PRIMARY, Clutter.ButtonState.{state}); true")


class DBusError(Exception):
    """A D-Bus call was refused or failed."""


class Screenshot:
    """The compositor's raw image: 32-bit pixels in the machine's order (B, G, R, A bytes)."""

    def __init__(self, width, height, stride, data):
        self.width, self.height, self.stride, self.data = width, height, stride, data

    def pixel(self, x, y):
        i = y * self.stride + x * 4
        b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]
        return r, g, b

    def save_png(self, path):
        """Writes the picture as a PNG for a person to look at."""
        import struct
        import zlib
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                rows.extend(self.pixel(x, y))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                               + chunk(b"IDAT", zlib.compress(bytes(rows), 6))
                               + chunk(b"IEND", b""))


class NativeWindow:
    """A GTK 3 window on GDK's Wayland backend that reports its pointer events."""

    def __init__(self, env, width, height):
        self.lines = []
        self._lock = threading.Lock()
        self.proc = subprocess.Popen(
            [SYSTEM_PYTHON, str(HERE / "native_window.py"), str(width), str(height)],
            env=dict(env, GDK_BACKEND="wayland"), stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        wait_until(lambda: self.events("ready"), 30, what="the native window")

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.split())

    def events(self, kind):
        """The (x, y) of every event of that kind so far, in window pixels."""
        with self._lock:
            return [(int(w[1]), int(w[2])) for w in self.lines if w[0] == kind]

    def close(self):
        stop(self.proc)


class FakePointer:
    """The compositor's pointer, moved and clicked through its fake-input protocol
    (KWin) or a virtual pointer (wlroots; `extent` is the layout's size)."""

    def __init__(self, env, extent=None):
        self.proc = subprocess.Popen([str(WLINPUT), *map(str, extent or ())], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, start_new_session=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError(f"fake input: {self.proc.stderr.read()}")

    def _send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"fake input {line!r}: {answer or self.proc.stderr.read()}")

    def move(self, x, y):
        self._send(f"move {x} {y}")

    def key(self, code, down):
        """A key down or up by its Linux input code (KWin only)."""
        self._send(f"key {code} {1 if down else 0}")

    def click(self):
        self._send("press")
        self._send("release")
