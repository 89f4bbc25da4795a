"""Whole-chain cost of the overlay: CPU time, as % of one core, of the velix host,
its web processes, the X server and the compositor, each over the same window of
VELIX_BENCH_SECONDS (20 s), for the cases a user meets: the default trail with
the cursor at rest and moving, the overlays switched off, three monitors with
the cursor at rest on one, and the heaviest settings with the cursor moving and
clicking. The settings window is closed first, as a user leaves it.

Run: python3 bench/overlay_cost.py [case name fragment ...]
(VELIX_BENCH_RUNS=n runs the chosen cases n times over and adds their medians.)"""

import json
import math
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import VELIX, Desktop, EvalError, Velix, wait_until  # noqa: E402
from procs import TICKS, cpu_ticks, descendants  # noqa: E402
from xorg import MultiDesktop, free_display_in  # noqa: E402

SECONDS = float(os.environ.get("VELIX_BENCH_SECONDS", "20"))
# Rounds over the chosen cases, one case after another in each round; with
# more than one, each case's median total follows. A single window swings by
# a third between runs on a virtual machine, more than most changes move it.
RUNS = max(1, int(os.environ.get("VELIX_BENCH_RUNS", "1")))
SETTLE_S = float(os.environ.get("VELIX_BENCH_SETTLE", "6"))
FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_DISPLAYS", "66-79").split("-"))
CASES_JSON = json.loads((ROOT / "web" / "bench" / "cases.json").read_text())
HEAVIEST = next(c for c in CASES_JSON if c["name"] == "heaviest load")


def loadavg():
    return Path("/proc/loadavg").read_text().split()[0]


class Mover:
    """Moves the pointer round a fixed circle (and clicks every `click_every`
    positions when asked) until stopped, from one xdotool process per lap."""

    def __init__(self, desktop, cx, cy, radius=250, click_every=0):
        self.desktop, self.cx, self.cy, self.radius = desktop, cx, cy, radius
        self.click_every = click_every
        self.running = threading.Event()
        self.thread = None

    def lap(self, steps=90, pause=0.016):
        argv = ["xdotool"]
        for i in range(steps):
            a = 2 * math.pi * i / steps
            argv += ["mousemove", str(round(self.cx + self.radius * math.cos(a))),
                     str(round(self.cy + self.radius * math.sin(a))), "sleep", str(pause)]
            if self.click_every and i % self.click_every == 0:
                argv += ["click", "1"]
        return argv

    def __enter__(self):
        self.running.set()
        argv = self.lap()

        def run():
            while self.running.is_set():
                self.desktop.run(argv, check=False)
        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.running.clear()
        self.thread.join(30)


def measure_window(desktop, app):
    """CPU % of one core per process group over SECONDS, and the overlay page's
    display frames per second, frames drawn per second and mean quality level."""
    pid = app.proc.pid
    groups = {"host": [pid], "web": descendants(pid), "X": [desktop.procs[0].pid],
              "compositor": [desktop.compositor.pid] if desktop.compositor else []}
    frames0 = frame_count(app)
    before = {k: sum(map(cpu_ticks, v)) for k, v in groups.items()}
    t0 = time.monotonic()
    time.sleep(SECONDS)
    after = {k: sum(map(cpu_ticks, v)) for k, v in groups.items()}
    wall = time.monotonic() - t0
    frames1 = frame_count(app)
    figures = {k: 100.0 * (after[k] - before[k]) / TICKS / wall for k in groups}
    rates = None
    if frames0 is not None and frames1 is not None:
        levels = frames1[2]
        rates = ((frames1[0] - frames0[0]) / wall, (frames1[1] - frames0[1]) / wall,
                 sum(levels) / len(levels) if levels else None,
                 (min(levels), max(levels)) if levels else None, levels)
    return figures, rates


def start_program(desktop, overlays):
    app = Velix(desktop)
    app.start()
    app.wait_trace("setup: complete", timeout=90)
    for i in range(overlays):
        label = "overlay" if i == 0 else f"overlay-{i}"
        wait_until(lambda: desktop.window_by_role(label), 60, 0.5, what=f"window {label}")
    # Closing the settings window only hides it, as a user leaves it.
    def hidden():
        try:
            app.window_op("main", "hide")
            return True
        except EvalError:
            return False  # the page is still loading
    wait_until(hidden, 60, 0.5, what="the settings window hidden")
    return app


# The overlay page's own counts of its display frames and of the frames it
# drew (at rest, and below half quality, frames are left out), and the quality
# levels it reported since the last call.
COUNT_FRAMES = """
if (!globalThis.__benchLevels) {
  const levels = globalThis.__benchLevels = [];
  const dispatch = globalThis.__velixDispatch;
  globalThis.__velixDispatch = (event, payload) => {
    if (event === "overlay-quality" && levels.length < 1000) levels.push(payload.qualityLevel);
    return dispatch?.(event, payload);
  };
}
const f = __velixBench.frames();
return [f.display, f.drawn, globalThis.__benchLevels.splice(0)];
"""


def frame_count(app):
    try:
        return app.eval("overlay", COUNT_FRAMES)
    except EvalError:
        return None


def broadcast(app, payload):
    app.request("main", {"kind": "invoke", "cmd": "broadcast_settings", "args": {"payload": payload}})


def switch(app, enabled):
    # The settings page sends its own settings, its switch among them, once
    # while it starts; switched again after that, the bench's switch holds.
    for _ in range(2):
        app.request("main", {"kind": "invoke", "cmd": "set_overlay_enabled",
                             "args": {"enabled": enabled}})
        time.sleep(3)


def run_case(name, desktop, overlays, prepare, moving=None):
    app = start_program(desktop, overlays)
    try:
        desktop.run(["xdotool", "mousemove", "900", "500"])
        prepare(app)
        time.sleep(SETTLE_S)
        if moving is not None:
            with Mover(desktop, 900, 500, click_every=moving.get("click_every", 0)):
                time.sleep(moving.get("lead_s", 2))
                figures, rates = measure_window(desktop, app)
        else:
            figures, rates = measure_window(desktop, app)
        total = sum(figures.values())
        fps, drawn, level, spread, levels = rates if rates else (None, None, None, None, None)
        rate = f"{fps:6.1f} {drawn:6.1f}" if fps is not None else "     -      -"
        quality = f"{level:5.2f}" if level is not None else "    -"
        # How far the level moved over the window: steady is one value.
        swing = f"{spread[0]:.2f}-{spread[1]:.2f}" if spread else "-"
        # CPU time of the whole chain per display frame of the page.
        per_frame = f"{total * 10 / fps:8.1f}" if fps else "       -"
        print(f"{name:<44} {figures['host']:7.1f} {figures['web']:7.1f} {figures['X']:7.1f} "
              f"{figures['compositor']:7.1f} {total:8.1f} {rate} {quality} {swing:>9} {per_frame}"
              f"   load {loadavg()}",
              flush=True)
        if moving is not None and moving.get("lead_s") and levels:
            print(f"  its levels, one each half second: {' '.join(f'{v:.2f}' for v in levels)}",
                  flush=True)
        return total
    finally:
        app.cleanup()


def nothing(_app):
    pass


# The floor under the at-rest case: the overlay shown with its one trail
# switched off, and the overlay page's canvas changing a square of the given
# side every display frame, with nothing else on it. Whatever the trail draws, presenting any change each
# display frame costs at least this much through the same window, web view and
# display server.
FLOOR_LOOP = """
// A canvas out of the document, as the overlay page draws on where the host
// presents its frames.
const canvas = document.createElement("canvas");
canvas.width = 1920 * (globalThis.devicePixelRatio || 1);
canvas.height = 1080 * (globalThis.devicePixelRatio || 1);
const ctx = canvas.getContext("2d");
const side = SIDE * (globalThis.devicePixelRatio || 1);
// Handed to the host as the overlay page hands it its frames.
const text = new TextDecoder("x-user-defined");
const loop = (t) => {
  requestAnimationFrame(loop);
  ctx.clearRect(898, 498, side + 4, side + 4);
  ctx.fillStyle = `rgba(120, 200, 255, ${0.5 + 0.4 * Math.sin(t / 200)})`;
  ctx.fillRect(900, 500, side, side);
  const pixels = ctx.getImageData(898, 498, side + 4, side + 4).data;
  if (globalThis.__VELIX_FRAME_PORT__?.(898, 498, side + 4, side + 4, pixels)) return;
  __VELIX_HOST__.present({ x: 898, y: 498, width: side + 4, height: side + 4,
                           pixels: text.decode(pixels) });
};
requestAnimationFrame(loop);
return true;
"""


def floor(side):
    def prepare(app):
        broadcast(app, {"global": {"overlayEnabled": True, "activeTrailCount": 1},
                        "trails": [{"enabled": False}]})
        # What the trail drew is cleared away; then the page draws nothing.
        time.sleep(1)
        app.eval("overlay", FLOOR_LOOP.replace("SIDE", str(side)))
    return prepare


def settle_payload(app, payload):
    # The settings page sends its own settings once while it starts; sent
    # again after that, the bench's settings are the ones the overlays keep.
    broadcast(app, payload)
    time.sleep(3)
    broadcast(app, payload)


def heaviest(app):
    settle_payload(app, dict(HEAVIEST["payload"]))


def heaviest_adaptive(app):
    # The same settings with the performance mode that lets the page lower its
    # quality level to keep its frame rate ("quality" pins the level at 1).
    payload = dict(HEAVIEST["payload"])
    payload["global"] = dict(payload["global"], performanceMode="auto")
    settle_payload(app, payload)


# Each case: its name, the monitors (0 for one on Xvfb, else that many on Xorg
# with the dummy driver), what to set up and how the pointer moves. The
# three-monitor case is compared with one monitor on the same X server: Xorg
# takes the pictures of a window at a different cost from Xvfb.
CASES = [
    ("default trail, cursor at rest", 0, nothing, None),
    ("default trail, cursor moving", 0, nothing, {}),
    ("overlays switched off", 0, lambda app: switch(app, False), None),
    ("floor: no trail, a 10 px square redrawn", 0, floor(10), None),
    ("floor: no trail, a 100 px square redrawn", 0, floor(100), None),
    ("one monitor (Xorg), cursor at rest", 1, nothing, None),
    ("three monitors (Xorg), cursor at rest on one", 3, nothing, None),
    ("heaviest settings, cursor moving, clicks", 0, heaviest, {"click_every": 30}),
    # The level is given 12 s of this load to find its place before the window.
    ("heaviest, adaptive quality, moving, clicks", 0, heaviest_adaptive,
     {"click_every": 30, "lead_s": 12}),
]


def main():
    if not VELIX.exists():
        print(f"overlay cost: {VELIX} is not built", file=sys.stderr)
        return 1
    wanted = sys.argv[1:]
    cases = [c for c in CASES if not wanted or any(w in c[0] for w in wanted)]
    print(f"overlay cost, % of one core over {SECONDS:.0f} s (1920x1080 monitors, openbox, xcompmgr)")
    print(f"{'case':<44} {'host':>7} {'web':>7} {'X':>7} {'compos.':>7} {'total':>8} {'fps':>6} "
          f"{'drawn':>6} {'Q':>5} {'Q range':>9} {'ms/frame':>8}")
    totals = {}
    per_case = {}
    for _ in range(RUNS):
        for name, monitors, prepare, moving in cases:
            if monitors == 0:
                start = int(free_display_in(FIRST, LAST)[1:])
                with Desktop(width=1920, height=1080, start=start) as desktop:
                    total = run_case(name, desktop, 1, prepare, moving)
            else:
                with MultiDesktop(FIRST, LAST) as desktop:
                    layout = {"DUMMY0": (0, 0), "DUMMY1": (1920, 0), "DUMMY2": (3840, 0)}
                    desktop.set_monitors(dict(list(layout.items())[:monitors]), primary="DUMMY0")
                    total = run_case(name, desktop, monitors, prepare, moving)
            per_case.setdefault(name, []).append(total)
            if monitors:
                totals.setdefault(monitors, []).append(total)
    if 1 in totals and 3 in totals:
        gap = statistics.median(totals[3]) - statistics.median(totals[1])
        print(f"three monitors against one on the same X server: {gap:+.1f}")
    if RUNS > 1:
        print(f"median total of {RUNS} runs (lowest-highest):")
        for name, values in per_case.items():
            print(f"  {name:<44} {statistics.median(values):7.1f}   "
                  f"({min(values):.1f}-{max(values):.1f})")
    print("fps: display frames per second of the overlay page (of the first overlay); drawn: "
          "those in which it drew (below quality 0.5 it skips every second one); Q: its mean "
          "reported quality level, and the lowest and highest it reported; ms/frame: "
          "CPU time of the whole chain per such frame; load: the "
          "machine's 1-minute load average at the end of the case (the bench shares the CPU with "
          "whatever else runs); floor: the same chain presenting only a square of that side "
          "changed every display frame (the default trail at rest changes about 100 px)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
