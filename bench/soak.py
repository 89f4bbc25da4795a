"""Memory soak: the program on Xvfb (1920x1080, openbox, xcompmgr) with the
default trail and the cursor moving round a circle with a click every lap, for
VELIX_BENCH_SOAK_SECONDS (600 in all; 0 skips it). Prints the resident memory
of the host and of its web processes, the PSS of them all together and their
private dirty pages (what the program wrote and shares with no process: its
growth does not depend on what else runs on the machine, as PSS does), once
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
from procs import descendants, memory_kb, private_dirty_kb, rss_kb  # noqa: E402
from xorg import free_display_in  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_SOAK_SECONDS", "600"))
WARMUP_S = min(60.0, SECONDS / 10)
FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_DISPLAYS", "66-79").split("-"))


def sample(pid):
    """Host RSS, web processes' RSS, and the PSS and private dirty pages of
    every process, in KiB."""
    below = descendants(pid)
    every = [pid, *below]
    pss = sum(memory_kb(p)[0] for p in every)
    dirty = sum(private_dirty_kb(p) for p in every)
    return rss_kb(pid), sum(rss_kb(p) for p in below), pss, dirty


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
            host0, web0, pss0, dirty0 = sample(pid)
            print(f"memory soak, {SECONDS / 60:.1f} min of cursor movement with a click per lap, "
                  f"resident memory (RSS), total PSS and private dirty pages in MiB from "
                  f"{WARMUP_S:.0f} s on")
            print(f"{'minute':>6} {'host':>9} {'web':>9} {'PSS all':>9} {'dirty all':>9}")
            print(f"{0:>6} {host0 / 1024:9.1f} {web0 / 1024:9.1f} {pss0 / 1024:9.1f} "
                  f"{dirty0 / 1024:9.1f}", flush=True)
            minute = 1
            span = SECONDS - WARMUP_S
            while time.monotonic() - t0 < span:
                # The last sample falls at the end of the soak, not past it.
                time.sleep(max(0.0, t0 + min(minute * 60, span) - time.monotonic()))
                if minute * 60 > span:
                    break
                host, web, pss, dirty = sample(pid)
                print(f"{minute:>6} {host / 1024:9.1f} {web / 1024:9.1f} {pss / 1024:9.1f} "
                      f"{dirty / 1024:9.1f}", flush=True)
                minute += 1
            host1, web1, pss1, dirty1 = sample(pid)
            print(f"growth over {(time.monotonic() - t0) / 60:.1f} min: host "
                  f"{(host1 - host0) / 1024:+.1f} MiB, web processes {(web1 - web0) / 1024:+.1f} "
                  f"MiB, total PSS {(pss1 - pss0) / 1024:+.1f} MiB, private dirty pages "
                  f"{(dirty1 - dirty0) / 1024:+.1f} MiB")
        finally:
            running.clear()
            mover.join(30)
            app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
