"""Memory soak: the program on Xvfb (1920x1080, openbox, xcompmgr) with the
default trail and the cursor moving round a circle with a click every lap, for
VELIX_BENCH_SOAK_SECONDS (600 in all; 0 skips it). Prints the resident memory
of the host and of its web processes, and the PSS of them all together, once
the pages have settled (the first tenth of the soak, at most a minute), then
every minute, and the growth from there to the end.

Run: python3 bench/soak.py"""

import math
import os
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import VELIX, Desktop, Velix  # noqa: E402
from procs import descendants, memory_kb, rss_kb  # noqa: E402
from xorg import free_display_in  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_SOAK_SECONDS", "600"))
WARMUP_S = min(60.0, SECONDS / 10)
FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_DISPLAYS", "66-79").split("-"))


def sample(pid):
    """Host RSS, web processes' RSS and the PSS of every process, in KiB."""
    below = descendants(pid)
    pss = sum(memory_kb(p)[0] for p in [pid, *below])
    return rss_kb(pid), sum(rss_kb(p) for p in below), pss


def lap(cx=900, cy=500, radius=250, steps=60, pause=0.016):
    """One xdotool command line: a lap of the circle with one click."""
    argv = ["xdotool"]
    for i in range(steps):
        a = 2 * math.pi * i / steps
        argv += ["mousemove", str(round(cx + radius * math.cos(a))),
                 str(round(cy + radius * math.sin(a))), "sleep", str(pause)]
    return argv + ["click", "1"]


def main():
    if SECONDS <= 0:
        print("memory soak: skipped (VELIX_BENCH_SOAK_SECONDS=0)")
        return 0
    if not VELIX.exists():
        print(f"memory soak: {VELIX} is not built", file=sys.stderr)
        return 1
    start = int(free_display_in(FIRST, LAST)[1:])
    with Desktop(width=1920, height=1080, start=start) as desktop:
        app = Velix(desktop, automation=False)
        running = threading.Event()
        running.set()
        argv = lap()

        def move():
            while running.is_set():
                desktop.run(argv, check=False)
        mover = threading.Thread(target=move, daemon=True)
        try:
            app.start()
            app.wait_trace("setup: complete", timeout=90)
            pid = app.proc.pid
            mover.start()
            time.sleep(WARMUP_S)
            t0 = time.monotonic()
            host0, web0, pss0 = sample(pid)
            print(f"memory soak, {SECONDS / 60:.1f} min of cursor movement with a click per lap, "
                  f"resident memory (RSS) and total PSS in MiB from {WARMUP_S:.0f} s on")
            print(f"{'minute':>6} {'host':>9} {'web':>9} {'PSS all':>9}")
            print(f"{0:>6} {host0 / 1024:9.1f} {web0 / 1024:9.1f} {pss0 / 1024:9.1f}", flush=True)
            minute = 1
            span = SECONDS - WARMUP_S
            while time.monotonic() - t0 < span:
                time.sleep(min(60.0, max(0.0, t0 + minute * 60 - time.monotonic())))
                if time.monotonic() - t0 > span + 1:
                    break
                host, web, pss = sample(pid)
                print(f"{minute:>6} {host / 1024:9.1f} {web / 1024:9.1f} {pss / 1024:9.1f}",
                      flush=True)
                minute += 1
            host1, web1, pss1 = sample(pid)
            print(f"growth over {(time.monotonic() - t0) / 60:.1f} min: host "
                  f"{(host1 - host0) / 1024:+.1f} MiB, web processes {(web1 - web0) / 1024:+.1f} "
                  f"MiB, total PSS {(pss1 - pss0) / 1024:+.1f} MiB")
        finally:
            running.clear()
            mover.join(30)
            app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
