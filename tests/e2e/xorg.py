"""Several monitors on a real X server: Xorg with the dummy video driver, whose
outputs DUMMY0…DUMMY15 are switched on, placed and switched off with xrandr at run
time. Xvfb's monitors are invisible to GDK; these are real RandR outputs."""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from desktop import Desktop, wait_until

MODE = "1920x1080"
# A standard 60 Hz timing; the dummy driver accepts any mode it is given.
MODELINE = '"1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync'

XORG_CONF = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam {video_ram}
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline {modeline}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {width} {height}
    Modes "{mode}"
  EndSubSection
EndSection
"""

# Debian's /usr/bin/python3 carries the gi bindings; a pyenv interpreter does not.
SYSTEM_PYTHON = "/usr/bin/python3"


def display_free(n):
    return not (Path(f"/tmp/.X11-unix/X{n}").exists() or Path(f"/tmp/.X{n}-lock").exists())


def free_display_in(first, last):
    for n in range(first, last + 1):
        if display_free(n):
            return f":{n}"
    raise RuntimeError(f"no free X display in :{first}-:{last}")


class MultiDesktop(Desktop):
    """Xorg (dummy driver, large virtual screen) with openbox and xcompmgr; monitors
    are laid out with xrandr. Displays are taken from `first`…`last` only."""

    def __init__(self, first=30, last=39, virtual=(7680, 2160), wm=True, compositor=True):
        self.display = free_display_in(first, last)
        self.tmp = Path(tempfile.mkdtemp(prefix="velix-xorg-"))
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.procs = []
        self.compositor = None
        conf = self.tmp / "xorg.conf"
        width, height = virtual
        # 32-bit pixels for the whole virtual screen, in KiB, with room to spare.
        video_ram = max(65536, width * height * 4 // 1024 * 2)
        conf.write_text(XORG_CONF.format(video_ram=video_ram, modeline=MODELINE, width=width,
                                         height=height, mode=MODE))
        self.xorg = self._spawn(["Xorg", self.display, "-config", str(conf), "-noreset",
                                 "-nolisten", "tcp", "-logfile", str(self.tmp / "xorg.log")])
        try:
            wait_until(lambda: self.xorg.poll() is not None
                       or self.run(["xdpyinfo"], check=False).returncode == 0, 20, what="Xorg")
            if self.xorg.poll() is not None:
                raise RuntimeError("Xorg exited:\n" + self.xorg_log()[-2000:])
            if wm:
                self._spawn(["openbox"])
            if compositor:
                self.start_compositor()
            time.sleep(0.3)
        except BaseException:
            self.close()
            raise

    # Processes, run(), xprobe(), window_by_role(), attrs(), the compositor
    # switches and close() are the single-monitor desktop's.

    def close(self):
        super().close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def xorg_log(self):
        try:
            return (self.tmp / "xorg.log").read_text(errors="replace")
        except FileNotFoundError:
            return ""

    # --- monitors ---

    def set_monitors(self, layout, primary=None):
        """layout: {"DUMMY0": (x, y), …} in root coordinates (the leftmost edge is 0).
        Outputs not named are switched off."""
        argv = ["xrandr"]
        for n in range(16):
            name = f"DUMMY{n}"
            if name in layout:
                self.run(["xrandr", "--addmode", name, MODE], check=False)
                x, y = layout[name]
                argv += ["--output", name, "--mode", MODE, "--pos", f"{x}x{y}"]
                if name == primary:
                    argv.append("--primary")
            elif n < 4:
                argv += ["--output", name, "--off"]
        self.run(argv)
        self.probe()
        self.wait_gdk_monitors(len(layout))

    def output_on(self, name, x, y):
        self.run(["xrandr", "--addmode", name, MODE], check=False)
        self.run(["xrandr", "--output", name, "--mode", MODE, "--pos", f"{x}x{y}"])
        self.probe()

    def output_off(self, name):
        self.run(["xrandr", "--output", name, "--off"])
        self.probe()

    def probe(self):
        # The dummy outputs count as connected only once a client has asked the
        # server to probe them (a plain query); GDK itself never probes.
        self.run(["xrandr", "--query"])

    def gdk_monitors(self):
        """The monitors as GDK reports them: [(x, y, width, height, primary), …]."""
        script = (
            "import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk\n"
            "d = Gdk.Display.get_default()\n"
            "for i in range(d.get_n_monitors()):\n"
            "    m = d.get_monitor(i); g = m.get_geometry()\n"
            "    print(g.x, g.y, g.width, g.height, int(m.is_primary()))\n")
        out = self.run([SYSTEM_PYTHON, "-c", script]).stdout
        return [tuple(int(v) for v in line.split()) for line in out.splitlines() if line]

    def wait_gdk_monitors(self, count, timeout=10):
        return wait_until(lambda: len(self.gdk_monitors()) == count, timeout,
                          what=f"{count} monitors in GDK")
