"""Memory of the running program: PSS and RSS of the host and of every process
under it, one row each and a total, on Xorg with three 1920 x 1080 dummy
monitors and then one:

  three monitors, settings window open
  three monitors, closed to the tray 70 s (the settings page is released
    after 60 s there)
  one monitor, closed to the tray 70 s (two monitors switched off while in
    the tray)
  one monitor, settings window shown again (a second start brings it back, as
    the tray does): also how long after the request its first frame was painted

and, back on three monitors, how long after the overlays' web process is killed
every overlay draws again.

PSS counts each shared page once across the processes that map it, so the
total is what the program takes; RSS counts it in every process. The web
processes are named by what they serve: the settings page's is the first one
started, the overlay pages share the next. Each row is the median of
VELIX_BENCH_MEMORY_SAMPLES (5) readings 2 s apart."""

import os
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from desktop import VELIX, EvalError, Velix, wait_until  # noqa: E402
from procs import comm, descendants, memory_kb, start_ticks  # noqa: E402
from xorg import MultiDesktop  # noqa: E402

FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_MEMORY_DISPLAYS", "230-239").split("-"))
TRAY_SECONDS = float(os.environ.get("VELIX_BENCH_TRAY_SECONDS", "70"))
SETTLE_SECONDS = float(os.environ.get("VELIX_BENCH_SETTLE_SECONDS", "10"))
LAYOUT = {"DUMMY0": (0, 0), "DUMMY1": (1920, 0), "DUMMY2": (3840, 0)}

ASKED = "instance: a second start asked for the settings window"
FIRST_PAINT = """
const paint = performance.getEntriesByType("paint")
  .find((e) => e.name === "first-contentful-paint");
return paint ? performance.timeOrigin + paint.startTime : null;
"""


def overlay_labels(count):
    return ["overlay" if i == 0 else f"overlay-{i}" for i in range(count)]


def sweep(desktop, monitors):
    """Moves the pointer across every monitor, so each overlay has drawn."""
    for i in range(monitors):
        for step in range(40):
            x = 1920 * i + 400 + step * 20
            desktop.run(["xdotool", "mousemove", str(x), str(400 + (step % 10) * 20)])
            time.sleep(0.016)


class Names:
    """Names each process of the program by what it is."""

    def __init__(self, app):
        self.app = app
        self.settings = None

    def name(self, pid):
        if pid == self.app.proc.pid:
            return "host"
        kind = comm(pid)
        if kind.startswith("WebKitNetwork"):
            return "network process"
        if kind.startswith("WebKitWebProc"):
            return "settings page" if pid == self.settings else "overlay pages"
        return kind or "other"

    def first_web_process(self):
        web = [p for p in descendants(self.app.proc.pid) if comm(p).startswith("WebKitWebProc")]
        return min(web, key=start_ticks) if web else None


# A web process's memory moves by tens of megabytes with when its JavaScript
# heap was last collected, so each row is the median of a few readings.
SAMPLES = int(os.environ.get("VELIX_BENCH_MEMORY_SAMPLES", "5"))
SAMPLE_GAP_S = 2.0


def measure_once(names):
    rows = {}
    for pid in [names.app.proc.pid, *descendants(names.app.proc.pid)]:
        pss, rss = memory_kb(pid)
        if pss == 0 and rss == 0:
            continue
        name = names.name(pid)
        count, p0, r0 = rows.get(name, (0, 0, 0))
        rows[name] = (count + 1, p0 + pss, r0 + rss)
    return rows


def measure(names):
    readings = []
    for i in range(max(1, SAMPLES)):
        if i:
            time.sleep(SAMPLE_GAP_S)
        readings.append(measure_once(names))
    rows = {}
    for name in readings[-1]:
        seen = [r[name] for r in readings if name in r]
        rows[name] = (seen[-1][0], statistics.median(v[1] for v in seen),
                      statistics.median(v[2] for v in seen))
    return rows


def print_case(title, rows):
    print(f"{title}")
    total_pss = total_rss = 0
    for name, (count, pss, rss) in sorted(rows.items()):
        label = name if count == 1 else f"{name} ({count} processes)"
        print(f"  {label:<34} PSS {pss / 1024:7.1f} MB   RSS {rss / 1024:7.1f} MB")
        total_pss += pss
        total_rss += rss
    print(f"  {'total':<34} PSS {total_pss / 1024:7.1f} MB   RSS {total_rss / 1024:7.1f} MB")
    return total_pss / 1024


def wait_overlays(desktop, count):
    labels = overlay_labels(count)
    wait_until(lambda: all(desktop.window_by_role(label) for label in labels), 90, 0.5,
               what=f"{count} overlay windows")
    wait_until(lambda: not desktop.window_by_role(f"overlay-{count}"), 90, 0.5,
               what=f"no overlay beyond {count}")


def page_up(app, label):
    try:
        return app.eval(label, "return true;")
    except EvalError:
        return False


def drawing(app, label):
    """The overlay page's frame counters, or None while it is not up."""
    try:
        return app.frames(label)
    except EvalError:
        return None


def app_drew_since(app, label, killed_pid):
    """Whether the page of `label`, in a process other than `killed_pid`, has
    drawn a display frame (its counters start afresh with the new page)."""
    frames = drawing(app, label)
    return frames is not None and frames["display"] > 0 and killed_pid not in descendants(
        app.proc.pid)


def main():
    if not VELIX.exists():
        print(f"memory: {VELIX} is not built", file=sys.stderr)
        return 1
    with MultiDesktop(FIRST, LAST) as desktop:
        desktop.set_monitors(LAYOUT, primary="DUMMY0")
        # The program's own release delay, a minute in the tray.
        app = Velix(desktop, extra_env={"VELIX_TEST_PAGE_RELEASE_MS": "60000"})
        try:
            app.start()
            app.wait_trace("setup: complete", timeout=90)
            app.wait_settings_page(60)
            wait_overlays(desktop, 3)
            for label in overlay_labels(3):
                wait_until(lambda label=label: page_up(app, label), 60, 0.5, what=label)
            names = Names(app)
            names.settings = names.first_web_process()
            sweep(desktop, 3)
            time.sleep(SETTLE_SECONDS)
            totals = {}
            totals["open3"] = print_case("three monitors, settings window open", measure(names))

            app.hide_settings_window()
            time.sleep(TRAY_SECONDS)
            released = "its page is released" in app.stderr()
            totals["tray3"] = print_case(
                f"three monitors, closed to the tray {TRAY_SECONDS:.0f} s"
                f" (settings page {'released' if released else 'kept'})", measure(names))

            desktop.set_monitors({"DUMMY0": (0, 0)}, primary="DUMMY0")
            wait_overlays(desktop, 1)
            sweep(desktop, 1)
            time.sleep(SETTLE_SECONDS)
            totals["tray1"] = print_case(
                f"one monitor, closed to the tray {TRAY_SECONDS:.0f} s and more", measure(names))
            print(f"three monitors minus one, both in the tray: "
                  f"{totals['tray3'] - totals['tray1']:+.1f} MB PSS")

            # A second start hands over to the running copy, which shows the
            # window: the time runs from when the running copy took the request.
            second = subprocess.Popen([str(app.binary)], env=app.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            asked = wait_until(lambda: ASKED in app.trace() and time.time(), 60, 0.005,
                               what="the running copy asked for its window")
            second.wait(60)
            app.wait_settings_page(60)
            painted = wait_until(lambda: app.eval("main", FIRST_PAINT), 30, 0.1,
                                 what="the settings page's first paint")
            print(f"settings window shown again: first paint {painted / 1000 - asked:.2f} s "
                  "after the running copy was asked for it")
            names.settings = max((p for p in descendants(app.proc.pid)
                                  if comm(p).startswith("WebKitWebProc")), key=start_ticks)
            time.sleep(SETTLE_SECONDS)
            print_case("one monitor, settings window shown again", measure(names))

            # The overlays' web process killed on three monitors: how long until
            # every overlay draws again in the process that replaces it.
            desktop.set_monitors(LAYOUT, primary="DUMMY0")
            wait_overlays(desktop, 3)
            for label in overlay_labels(3):
                wait_until(lambda label=label: drawing(app, label), 90, 0.2, what=label)
            [overlays] = [p for p in descendants(app.proc.pid)
                          if comm(p).startswith("WebKitWebProc") and p != names.settings]
            killed = time.monotonic()
            os.kill(overlays, signal.SIGKILL)
            # A resting overlay asks for no frames: the pointer passes over each.
            back = set()

            def all_back():
                for i, label in enumerate(overlay_labels(3)):
                    if label not in back:
                        desktop.run(["xdotool", "mousemove", str(1920 * i + 900 + len(back)),
                                     "500", "mousemove", str(1920 * i + 960), "540"])
                        if app_drew_since(app, label, overlays):
                            back.add(label)
                return len(back) == 3
            wait_until(all_back, 90, 0.02, what="every overlay drawing again")
            print(f"overlay web process killed: every overlay drew again after "
                  f"{time.monotonic() - killed:.2f} s")
        finally:
            app.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
