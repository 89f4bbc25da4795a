"""Settings window: first paint after start, and the idle cost of the page left
open - CPU of the program, its web processes and the X server with compositor
over 20 s with the window open on Global, open on Trails (its live strip
running) and hidden to the tray, each after the window was left untouched for
REST_SECONDS, so the decoration has come to its still frame. The pointer rests
outside the window all the while: over it, the decoration keeps moving. The
differences to the hidden window are what the open window costs. On Trails it
also reads the window's own smoothness monitor after MONITOR_SECONDS untouched:
its tier, score, mean frame and the stalls it counted in that time."""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402
from procs import TICKS, cpu_ticks, descendants  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_SECONDS", "20"))
# Untouched for 10 s, the decoration eases to its still frame over 1.2 s more.
REST_SECONDS = float(os.environ.get("VELIX_BENCH_REST_SECONDS", "12"))
DISPLAY_START = int(os.environ.get("VELIX_BENCH_SETTINGS_DISPLAY", "88"))
# The section's entrance is over 1.8 s after the switch.
ENTRANCE_SECONDS = 2.0
MONITOR_SECONDS = 30.0

FIRST_PAINT = """
const paint = performance.getEntriesByType("paint")
  .find((e) => e.name === "first-contentful-paint");
return [performance.timeOrigin, paint ? paint.startTime : null];
"""

TRAILS = """
[...document.querySelectorAll('nav[aria-label="Sections"] button')]
  .find((b) => b.textContent.trim() === "Trails").click();
return true;
"""

MONITOR = """
const bar = document.querySelector(".status-bar");
const text = (sel) => bar.querySelector(sel)?.textContent.trim() ?? "";
return bar ? { tier: bar.dataset.tier, score: text(".score"), avg: text(".avg"),
               stalls: parseInt(text(".stalls"), 10) } : null;
"""

HIDE = """
[...document.querySelectorAll("button")]
  .find((b) => b.getAttribute("aria-label") === "Minimize to Tray").click();
return true;
"""


def sample(groups):
    return {name: sum(map(cpu_ticks, pids)) for name, pids in groups.items()}


def measure(groups):
    before, t0 = sample(groups), time.monotonic()
    time.sleep(SECONDS)
    after, t1 = sample(groups), time.monotonic()
    return {name: 100.0 * (after[name] - before[name]) / TICKS / (t1 - t0) for name in groups}


def geometry(desktop, *args):
    """Absolute position and size of a window, as xwininfo gives them."""
    out = desktop.run(["xwininfo", *args]).stdout
    field = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in out.splitlines())}
    return [int(field[name]) for name in
            ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]


def park_pointer(desktop):
    """Moves the pointer to a corner of the screen outside the settings window."""
    x, y, w, h = geometry(desktop, "-id", desktop.window_by_role("main"))
    _, _, rw, rh = geometry(desktop, "-root")
    for cx, cy in ((0, 0), (rw - 1, 0), (0, rh - 1), (rw - 1, rh - 1)):
        if not (x - 8 <= cx < x + w + 8 and y - 8 <= cy < y + h + 8):
            desktop.run(["xdotool", "mousemove", str(cx), str(cy)])
            return
    print("settings idle: no screen corner outside the window; the pointer stays over it")


def drawn(app):
    try:
        return app.eval("main", "return document.querySelector('nav[aria-label=\"Sections\"]')"
                                " !== null;")
    except EvalError:
        return False


def main():
    if not VELIX.exists():
        print(f"settings idle: {VELIX} is not built", file=sys.stderr)
        return 1
    with Desktop(start=DISPLAY_START) as desktop:
        app = Velix(desktop)
        try:
            launched = time.time()
            app.start()
            wait_until(lambda: drawn(app), 60, 0.1, what="the settings page")
            origin, paint = app.eval("main", FIRST_PAINT)
            nav = origin / 1000 - launched
            if paint is None:
                print(f"settings first paint: not reported (page navigation began {nav:.2f} s "
                      "after start)")
            else:
                print(f"settings first paint: {nav + paint / 1000:.2f} s after start "
                      f"(navigation began at {nav:.2f} s)")
            time.sleep(5)  # pages load and settle
            park_pointer(desktop)
            groups = {
                "program": [app.proc.pid],
                "web processes": descendants(app.proc.pid),
                "X server and compositor": [p.pid for p in desktop.procs],
            }
            time.sleep(REST_SECONDS)
            on_global = measure(groups)
            app.eval("main", TRAILS)
            # The window grows on Trails: the pointer may now be over it.
            park_pointer(desktop)
            time.sleep(ENTRANCE_SECONDS)
            before = app.eval("main", MONITOR)
            watched = time.monotonic()
            time.sleep(REST_SECONDS)
            on_trails = measure(groups)
            time.sleep(max(0.0, MONITOR_SECONDS - (time.monotonic() - watched)))
            monitor = app.eval("main", MONITOR)
            app.eval("main", HIDE)
            wait_until(lambda: desktop.attrs(desktop.window_by_role("main")).get("map_state")
                       != "viewable", 10, what="the window hidden")
            time.sleep(REST_SECONDS)
            closed = measure(groups)
            print(f"settings window untouched for {REST_SECONDS:.0f} s, then % of a core over "
                  f"{SECONDS:.0f} s (closed / open on Global / open on Trails, and over closed):")
            rows = list(groups) + ["all"]
            for table in (closed, on_global, on_trails):
                table["all"] = sum(table[name] for name in groups)
            for name in rows:
                print(f"  {name:<24} {closed[name]:6.2f} {on_global[name]:6.2f} "
                      f"{on_trails[name]:6.2f}   {on_global[name] - closed[name]:+6.2f} "
                      f"{on_trails[name] - closed[name]:+6.2f}")
            print("  aims: open on Global at most +10, open on Trails at most +30 over closed")
            if monitor and before:
                print(f"smoothness monitor on Trails, {MONITOR_SECONDS:.0f} s untouched: "
                      f"{monitor['tier']} {monitor['score']}, {monitor['avg']}, "
                      f"{monitor['stalls'] - before['stalls']} stalls in that time "
                      f"({monitor['stalls']} kept since the page started, at most 100)")
            else:
                print("smoothness monitor on Trails: no status bar found")
        finally:
            app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
