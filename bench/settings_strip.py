"""What the live strip on Trails costs per display frame, and of what it is
made: the settings window open on Trails, untouched (its decoration at rest),
and the page changed in place between measurements, in alternating rounds so
that every case sees the same load:

  as is            the strip as it runs
  no strip         the strip hidden: what the open window costs without it
  2x2 box          the strip stepping its simulation but drawing and clearing
                   only a 2 x 2 pixel box each frame: what a frame costs
                   that changes almost nothing
  whole strip      the strip also touching two opposite corners each frame,
                   so the box it repaints is all of it
  no decoration    the window's decoration (under the strip) hidden

Each row is the CPU time of the program, its web processes and the X server
with the compositor, per frame the page drew (from the tasks' schedstat, in
ms), the median over the rounds. Comparing rows says how much of the strip's
cost grows with the area it repaints and how much each presented frame costs
whatever it holds. The strip's repainted box is read from its clearing calls."""

import json
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import VELIX, Desktop, Velix  # noqa: E402
from procs import descendants  # noqa: E402
from settings_idle import MONITOR, TRAILS, park_pointer  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_STRIP_SECONDS", "5"))
ROUNDS = int(os.environ.get("VELIX_BENCH_STRIP_ROUNDS", "3"))
REST_SECONDS = float(os.environ.get("VELIX_BENCH_REST_SECONDS", "12"))
DISPLAY_START = int(os.environ.get("VELIX_BENCH_STRIP_DISPLAY", "96"))

# Counts the page's display frames, and wraps the 2D context's drawing calls
# once so that each case can swap what they do on the strip's canvas.
SETUP = """
if (!globalThis.__strip) {
  const P = CanvasRenderingContext2D.prototype;
  const own = {};
  for (const m of ["stroke", "fill", "fillRect", "clearRect", "drawImage"]) own[m] = P[m];
  const state = { frames: 0, clears: 0, area: 0, full: 0, mode: "as is", own };
  const onStrip = (ctx) => ctx.canvas.classList.contains("live-preview");
  for (const m of ["stroke", "fill", "fillRect", "drawImage"]) {
    P[m] = function (...a) {
      if (state.mode === "2x2 box" && onStrip(this)) return;
      return own[m].apply(this, a);
    };
  }
  P.clearRect = function (x, y, w, h) {
    if (!onStrip(this)) return own.clearRect.call(this, x, y, w, h);
    this.save();
    this.setTransform(1, 0, 0, 1, 0, 0);
    if (state.mode === "2x2 box") {
      own.clearRect.call(this, 0, 0, 2, 2);
      own.fillRect.call(this, 0, 0, 2, 2);
      this.restore();
      return;
    }
    this.restore();
    state.clears++;
    state.area += w * h;
    state.full = this.canvas.width * this.canvas.height;
    own.clearRect.call(this, x, y, w, h);
    if (state.mode === "whole strip") {
      this.save();
      this.setTransform(1, 0, 0, 1, 0, 0);
      own.fillRect.call(this, 0, 0, 1, 1);
      own.fillRect.call(this, this.canvas.width - 1, this.canvas.height - 1, 1, 1);
      this.restore();
    }
  };
  const count = () => { state.frames++; requestAnimationFrame(count); };
  requestAnimationFrame(count);
  globalThis.__strip = state;
}
const s = globalThis.__strip;
return { frames: s.frames, clears: s.clears, area: s.area, full: s.full };
"""

CASES = {
    "as is": "",
    "no strip": ".live-strip { display: none; }",
    "2x2 box": "",
    "whole strip": "",
    "no decoration": ".background { visibility: hidden; }",
}


def apply(app, case):
    css = json.dumps(CASES[case])
    app.eval("main", f"""
globalThis.__strip.mode = {json.dumps(case)};
let style = document.getElementById("bench-strip");
if (!style) {{
  style = document.createElement("style");
  style.id = "bench-strip";
  document.head.append(style);
}}
style.textContent = {css};
return true;
""")


def task_ns(pid):
    """CPU time of every thread of one process, in ns; 0 once it has gone."""
    total = 0
    try:
        tasks = list(Path(f"/proc/{pid}/task").iterdir())
    except (FileNotFoundError, ProcessLookupError):
        return 0
    for task in tasks:
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def main():
    if not VELIX.exists():
        print(f"settings strip: {VELIX} is not built", file=sys.stderr)
        return 1
    with Desktop(start=DISPLAY_START) as desktop:
        app = Velix(desktop)
        try:
            app.start()
            app.wait_settings_page(60)
            time.sleep(3)
            app.eval("main", TRAILS)
            park_pointer(desktop)
            time.sleep(REST_SECONDS)
            groups = {
                "program": [app.proc.pid],
                "web processes": descendants(app.proc.pid),
                "X and compositor": [p.pid for p in desktop.procs],
            }
            app.eval("main", SETUP)
            rows = {case: [] for case in CASES}
            boxes = []
            for _ in range(ROUNDS):
                for case in CASES:
                    apply(app, case)
                    time.sleep(1.5)
                    a = app.eval("main", SETUP)
                    cpu_a = {g: sum(map(task_ns, pids)) for g, pids in groups.items()}
                    t0 = time.monotonic()
                    time.sleep(SECONDS)
                    b = app.eval("main", SETUP)
                    cpu_b = {g: sum(map(task_ns, pids)) for g, pids in groups.items()}
                    t1 = time.monotonic()
                    frames = max(1, b["frames"] - a["frames"])
                    row = {g: (cpu_b[g] - cpu_a[g]) / 1e6 / frames for g in groups}
                    row["frames/s"] = frames / (t1 - t0)
                    rows[case].append(row)
                    if case == "as is" and b["clears"] > a["clears"]:
                        boxes.append(((b["area"] - a["area"]) / (b["clears"] - a["clears"]), b["full"]))
            apply(app, "as is")
            print(f"live strip on Trails, untouched: CPU ms per page frame, median of {ROUNDS} "
                  f"rounds of {SECONDS:.0f} s")
            names = list(groups)
            print(f"  {'case':<14} {'frames/s':>8} " + " ".join(f"{n:>16}" for n in names)
                  + f" {'all':>8}")
            for case, samples in rows.items():
                def median(key):
                    values = sorted(s[key] for s in samples)
                    return values[len(values) // 2]
                figures = [median(n) for n in names]
                print(f"  {case:<14} {median('frames/s'):8.1f} "
                      + " ".join(f"{v:16.2f}" for v in figures) + f" {sum(figures):8.2f}")
            if boxes:
                area = sorted(a for a, _ in boxes)[len(boxes) // 2]
                print(f"  the strip repaints {area:.0f} device pixels a frame of its "
                      f"{boxes[0][1]} ({100 * area / boxes[0][1]:.0f} %)")
            monitor = app.eval("main", MONITOR)
            if monitor:
                print(f"  smoothness monitor: {monitor['tier']} {monitor['score']}, {monitor['avg']}")
        finally:
            app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
