"""Host idle cost: CPU time of the velix process (and, apart, of its web
processes) over 20 s with the cursor at rest, with one overlay on Xvfb and with
three overlays on the Xorg dummy driver when its harness is available."""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import VELIX, Desktop, Velix  # noqa: E402
from procs import TICKS, cpu_ticks, descendants  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_SECONDS", "20"))
# First X display number to try; the multi-monitor run takes up to four from it.
DISPLAY_START = int(os.environ.get("VELIX_BENCH_DISPLAY_START", "66"))


def measure(desktop, label, overlays):
    app = Velix(desktop, automation=False)
    try:
        app.start()
        app.wait_trace("setup: complete", timeout=60)
        desktop.run(["xdotool", "mousemove", "200", "200"])
        time.sleep(5)  # pages load and settle
        pid = app.proc.pid
        helpers = descendants(pid)
        host0, web0, t0 = cpu_ticks(pid), sum(map(cpu_ticks, helpers)), time.monotonic()
        time.sleep(SECONDS)
        host1, web1, t1 = cpu_ticks(pid), sum(map(cpu_ticks, helpers)), time.monotonic()
        wall = t1 - t0
        host = 100.0 * (host1 - host0) / TICKS / wall
        web = 100.0 * (web1 - web0) / TICKS / wall
        windows = app.trace().count("reconcile: creating")
        print(f"{label}: host {host:.2f} % of a core, web processes {web:.1f} % "
              f"({len(helpers)} helper processes, {overlays} overlay(s) wanted, "
              f"{windows} created, {wall:.1f} s at rest)")
        return host
    finally:
        app.cleanup()


def main():
    if not VELIX.exists():
        print(f"host idle: {VELIX} is not built", file=sys.stderr)
        return 1
    with Desktop(start=DISPLAY_START) as desktop:
        measure(desktop, "host idle, 1 overlay (Xvfb)", 1)
    try:
        import xorg  # the Xorg dummy-driver harness of the overlay tests
    except ImportError:
        print("host idle, 3 overlays: skipped, tests/e2e/xorg.py is not there yet")
        return 0
    with xorg.MultiDesktop(first=DISPLAY_START, last=DISPLAY_START + 3) as desktop:
        desktop.set_monitors({"DUMMY0": (0, 0), "DUMMY1": (1920, 0), "DUMMY2": (3840, 0)},
                             primary="DUMMY0")
        measure(desktop, "host idle, 3 overlays (Xorg dummy)", 3)
    return 0


if __name__ == "__main__":
    sys.exit(main())
