"""Settings window: first paint after start, and the idle cost of the page left
open (its decorative animations) - CPU of the program, its web processes and
the X server with compositor over 20 s with the window shown, then with it
hidden to the tray. The difference is what the open window costs."""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402
from procs import TICKS, cpu_ticks, descendants  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_SECONDS", "20"))
DISPLAY_START = int(os.environ.get("VELIX_BENCH_SETTINGS_DISPLAY", "88"))

FIRST_PAINT = """
const paint = performance.getEntriesByType("paint")
  .find((e) => e.name === "first-contentful-paint");
return [performance.timeOrigin, paint ? paint.startTime : null];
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
            groups = {
                "program": [app.proc.pid],
                "web processes": descendants(app.proc.pid),
                "X server and compositor": [p.pid for p in desktop.procs],
            }
            shown = measure(groups)
            app.eval("main", HIDE)
            wait_until(lambda: desktop.attrs(desktop.window_by_role("main")).get("map_state")
                       != "viewable", 10, what="the window hidden")
            time.sleep(3)
            hidden = measure(groups)
            print(f"settings window idle, % of a core over {SECONDS:.0f} s "
                  "(shown / hidden to tray / difference):")
            for name in groups:
                print(f"  {name:<24} {shown[name]:6.2f} {hidden[name]:6.2f} "
                      f"{shown[name] - hidden[name]:6.2f}")
            total_shown, total_hidden = sum(shown.values()), sum(hidden.values())
            print(f"  {'all':<24} {total_shown:6.2f} {total_hidden:6.2f} "
                  f"{total_shown - total_hidden:6.2f}")
        finally:
            app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
