"""Monitor churn on a real X server: Xorg with the dummy driver, four outputs
placed on a 4 × 2 grid of 1920 × 1080 slots, and the real program. A seeded
random sequence of 50 steps adds, removes and moves monitors; after each one the
overlays must settle to exactly one mapped overlay covering each monitor. At the
end the program must still run with no crash record, and own no more windows and
web processes than a fresh start on the same monitors does (all overlay pages
share one web process).

The seed is printed; VELIX_CHURN_SEED replays another sequence, VELIX_CHURN_STEPS
changes its length. Every wait is for a condition, with a generous time-out: the
program follows monitor changes from a periodic check, and runs are slow on a
loaded machine."""

import collections
import os
import random
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop import Velix, wait_until
from xorg import MultiDesktop

DISPLAYS = (170, 179)
OUTPUTS = ("DUMMY0", "DUMMY1", "DUMMY2", "DUMMY3")
WIDTH, HEIGHT = 1920, 1080
COLUMNS, ROWS = 4, 2
VIRTUAL = (COLUMNS * WIDTH, ROWS * HEIGHT)
SLOTS = [(c * WIDTH, r * HEIGHT) for r in range(ROWS) for c in range(COLUMNS)]
SEED = int(os.environ.get("VELIX_CHURN_SEED", "20261215"))
STEPS = int(os.environ.get("VELIX_CHURN_STEPS", "50"))
# Seconds for the overlays to follow one change: the change is noticed on a
# periodic check and each new overlay loads a page.
SETTLE = 120
SETUP_DONE = "setup: complete"
OVERLAY_ROLE = re.compile(r"overlay(-[0-9]+)?")
WEB_PROCESSES = ("WebKitWebProces", "WebKitNetworkPr")  # /proc comm is cut at 15 bytes


def normalized(layout):
    """The layout as xrandr applies it: shifted so that its leftmost and topmost
    edges are at 0."""
    dx = min(x for x, _ in layout.values())
    dy = min(y for _, y in layout.values())
    return {name: (x - dx, y - dy) for name, (x, y) in layout.items()}


def rects(layout):
    return sorted((x, y, WIDTH, HEIGHT) for x, y in layout.values())


def plan(rng, steps):
    """The initial layout and `steps` changes: [(action, layout, primary), …]; a
    layout maps output → root (x, y) of its top-left corner. Every change moves at
    least one monitor's rectangle. A pure function of rng."""
    names = rng.sample(OUTPUTS, 2)
    layout = normalized(dict(zip(names, rng.sample(SLOTS, 2))))
    primary = names[0]
    initial = (layout, primary)
    out = []
    while len(out) < steps:
        new, new_primary = dict(layout), primary
        free = [s for s in SLOTS if s not in layout.values()]
        off = [o for o in OUTPUTS if o not in layout]
        choices = ["move"] + (["add"] if off else []) + (["remove"] if len(layout) > 1 else [])
        action = rng.choice(choices)
        if action == "add":
            name, slot = rng.choice(off), rng.choice(free)
            new[name] = slot
            text = f"add {name} at {slot}"
            if rng.random() < 0.25:
                new_primary = name
                text += " as primary"
        elif action == "remove":
            name = rng.choice(sorted(layout))
            del new[name]
            text = f"remove {name}"
            if name == primary:
                # Half the time no output is made primary in its place.
                new_primary = rng.choice(sorted(new)) if rng.random() < 0.5 else None
                text += f", primary now {new_primary or 'unset'}"
        else:
            name, slot = rng.choice(sorted(layout)), rng.choice(free)
            new[name] = slot
            text = f"move {name} from {layout[name]} to {slot}"
        new = normalized(new)
        if rects(new) == rects(layout):
            continue  # the same monitors as before, only shifted or relabelled
        layout, primary = new, new_primary
        out.append((text, layout, primary))
    return initial, out


def root_windows(desktop):
    """The root window's children: [(id, map state, role), …]."""
    out = []
    for line in desktop.xprobe("stacking").splitlines():
        wid, state, _override, role = line.split(" ", 3)
        out.append((wid, state, role.removeprefix("role=")))
    return out


def overlays(desktop):
    """[(label, map state, x, y, width, height), …] of every overlay window."""
    out = []
    for wid, _state, role in root_windows(desktop):
        if OVERLAY_ROLE.fullmatch(role):
            a = desktop.attrs(wid)
            if not a:  # destroyed meanwhile
                out.append((role, "gone", 0, 0, 0, 0))
                continue
            out.append((role, a["map_state"], int(a["x"]), int(a["y"]), int(a["width"]),
                        int(a["height"])))
    return sorted(out)


def covers(found, layout):
    """True when the overlays are exactly one mapped window per monitor, labelled
    overlay, overlay-1, … and each covering its monitor."""
    labels = ["overlay"] + [f"overlay-{i}" for i in range(1, len(layout))]
    if sorted(o[0] for o in found) != sorted(labels):
        return False
    if any(o[1] != "viewable" for o in found):
        return False
    return sorted(o[2:] for o in found) == rects(layout)


def descendants(pid):
    """{pid: comm} of every live descendant of a process, from /proc."""
    parent = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        ppid = int(text[text.rindex(")") + 2:].split()[1])
        parent[int(stat.parent.name)] = (ppid, comm)
    out, todo = {}, [pid]
    while todo:
        p = todo.pop()
        for child, (ppid, comm) in parent.items():
            if ppid == p and child not in out:
                out[child] = comm
                todo.append(child)
    return out


def web_processes(pid):
    """Counter of the program's WebKit helper processes by name."""
    return collections.Counter(c for c in descendants(pid).values() if c in WEB_PROCESSES)


class MonitorChurnTest(unittest.TestCase):
    def setUp(self):
        self.desktop = MultiDesktop(*DISPLAYS, virtual=VIRTUAL)
        self.addCleanup(self.desktop.close)
        # The session bus the program's first start would launch for this display
        # (with a window that lives as long as the X server), launched now.
        self.desktop.run(["dbus-send", "--session", "--print-reply",
                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.GetId"])
        # openbox's, xcompmgr's and the session bus's windows.
        self.baseline = {w[0] for w in root_windows(self.desktop)}

    def start(self, layout, primary):
        self.desktop.set_monitors(layout, primary=primary)
        velix = Velix(self.desktop)
        self.addCleanup(velix.cleanup)
        velix.start()
        velix.wait_trace(SETUP_DONE, 60)
        self.wait_settled(velix, layout, "start", 0)
        velix.wait_settings_page(60)
        return velix

    def own_windows(self):
        """Counter of the root windows not the window manager's, compositor's or
        session bus's: by role where they have one (overlays, the settings window's
        frame), else by name (each web process's client leader is one
        "WebKitWebProcess")."""
        names = {}
        for line in self.desktop.run(["xwininfo", "-root", "-children"]).stdout.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\))', line)
            if m:
                names[m.group(1)] = m.group(2) or ""
        return collections.Counter(role or names.get(wid, "?")
                                   for wid, _s, role in root_windows(self.desktop)
                                   if wid not in self.baseline)

    def describe_own_windows(self):
        """xwininfo's line for each of the windows own_windows() counts."""
        out = self.desktop.run(["xwininfo", "-root", "-children"]).stdout.splitlines()
        return [line.strip() for line in out
                if line.strip().startswith("0x") and line.split()[0] not in self.baseline]

    def stop(self, velix):
        """Kills the program; its helpers and all its windows must go with it."""
        helpers = descendants(velix.proc.pid)
        velix.stop()
        wait_until(lambda: not any(Path(f"/proc/{p}").exists() for p in helpers), 60, 0.2,
                   what=f"the program's helper processes {helpers} to exit")
        try:
            wait_until(lambda: not self.own_windows(), 60, 0.2, what="its windows")
        except AssertionError:
            self.fail("windows outlived the program:\n    "
                      + "\n    ".join(self.describe_own_windows()))

    def wait_settled(self, velix, layout, step, trace_from):
        try:
            wait_until(lambda: covers(overlays(self.desktop), layout), SETTLE, 0.25,
                       what="the overlays to cover the monitors")
        except AssertionError:
            trace = velix.trace().splitlines()[trace_from:]
            self.fail(
                f"HOST BUG? after step {step} (seed {SEED}) the overlays do not match the "
                f"monitors within {SETTLE} s\n"
                f"  monitors (root x, y): {sorted(layout.values())}, {WIDTH}x{HEIGHT} each\n"
                f"  GDK monitors: {self.desktop.gdk_monitors()}\n"
                f"  overlays (label, map state, x, y, w, h): {overlays(self.desktop)}\n"
                f"  program alive: {velix.proc.poll() is None}\n"
                f"  trace since the step:\n    " + "\n    ".join(trace[-80:]) + "\n"
                f"  stderr tail:\n{velix.stderr()[-2000:]}")

    def test_overlays_follow_random_monitor_changes_without_leaks(self):
        print(f"\nmonitor churn: seed {SEED} (VELIX_CHURN_SEED), {STEPS} steps", flush=True)
        (layout, primary), steps = plan(random.Random(SEED), STEPS)
        final_layout, final_primary = steps[-1][1:] if steps else (layout, primary)

        # What a fresh start on the final monitors owns, once every page is up.
        fresh = self.start(final_layout, final_primary)
        # The settings page's web process and one that all overlay pages share.
        processes = 2
        try:
            # Each web process opens the display once its page draws.
            wait_until(lambda: web_processes(fresh.proc.pid)
                       == {"WebKitWebProces": processes, "WebKitNetworkPr": 1}
                       and self.own_windows()["WebKitWebProcess"] == processes, 60, 0.2,
                       what="the fresh start's web processes")
        except AssertionError:
            self.fail(f"a fresh start on {len(final_layout)} monitors does not have one web "
                      "process for the overlays, one for the settings window and one network "
                      "process: "
                      f"{dict(web_processes(fresh.proc.pid))}; its windows: "
                      f"{dict(self.own_windows())}")
        fresh_processes = web_processes(fresh.proc.pid)
        fresh_windows = self.own_windows()
        fresh_described = self.describe_own_windows()
        print(f"  fresh start on the final monitors: {dict(fresh_processes)}, windows by role "
              f"{dict(fresh_windows)}", flush=True)
        self.stop(fresh)

        velix = self.start(layout, primary)
        for number, (action, layout, primary) in enumerate(steps, 1):
            print(f"  step {number}: {action} -> {sorted(layout.items())}, primary {primary}",
                  flush=True)
            trace_from = len(velix.trace().splitlines())
            self.desktop.set_monitors(layout, primary=primary)
            self.wait_settled(velix, layout, f"{number} ({action})", trace_from)
            self.assertIsNone(velix.proc.poll(), f"the program stopped at step {number}")

        # Still right two periodic checks later.
        ticks = velix.trace().count("watchdog: tick")
        wait_until(lambda: velix.trace().count("watchdog: tick") >= ticks + 2, 30,
                   what="two more watchdog checks")
        self.assertTrue(covers(overlays(self.desktop), layout), overlays(self.desktop))

        self.assertIsNone(velix.proc.poll(), "the program stopped")
        self.assertFalse(velix.crash_path.exists(), "a crash record appeared")
        for record in ("VELIX NATIVE CRASH", "VELIX PANIC"):
            self.assertNotIn(record, velix.trace())
        # The program's own failure lines (the pages' console lines name their source).
        overlay_errors = [line for line in velix.stderr().splitlines()
                          if line.startswith("[overlay]")]
        self.assertEqual(overlay_errors, [])

        # Destroyed overlays leave neither their window nor their web process behind.
        try:
            wait_until(lambda: web_processes(velix.proc.pid) == fresh_processes
                       and self.own_windows() == fresh_windows, 60, 0.2,
                       what="the same windows and web processes as a fresh start")
        except AssertionError:
            self.fail(f"LEAK after {STEPS} steps (seed {SEED}):\n"
                      f"  web processes: {dict(web_processes(velix.proc.pid))}, fresh start "
                      f"{dict(fresh_processes)}\n"
                      f"  windows by role: {dict(self.own_windows())}, fresh start "
                      f"{dict(fresh_windows)}\n"
                      "  windows now:\n    " + "\n    ".join(self.describe_own_windows()) + "\n"
                      "  windows of the fresh start:\n    " + "\n    ".join(fresh_described))
        self.stop(velix)


if __name__ == "__main__":
    unittest.main()
