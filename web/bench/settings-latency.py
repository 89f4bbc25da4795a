"""How long a settings send from the settings page takes to reach every overlay
page through the running program: the settings window sends broadcast_settings
the way the store's send does (fire-and-forget through the page bridge), and each
overlay page notes when "settings-changed" arrives, before it applies it. Xorg
with the dummy driver and three monitors, openbox and xcompmgr. The payload is
the default-trail case of cases.json, tagged per send. Times are the pages' own
clocks (time origin plus performance.now()), all on this machine's system clock.
Run: python3 web/bench/settings-latency.py [sends]"""

import json
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import EvalError, Velix, wait_until  # noqa: E402
from xorg import MultiDesktop  # noqa: E402

SENDS = int(sys.argv[1]) if len(sys.argv) > 1 else 60
# The displays this bench may take; override with VELIX_BENCH_LATENCY_DISPLAYS=first-last.
FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_LATENCY_DISPLAYS", "80-89").split("-"))
LAYOUT = {"DUMMY0": (0, 0), "DUMMY1": (1920, 0), "DUMMY2": (3840, 0)}
OVERLAYS = ("overlay", "overlay-1", "overlay-2")
PAYLOAD = json.loads((Path(__file__).parent / "cases.json").read_text())[0]["payload"]

# Notes the arrival of each tagged "settings-changed" in window.__arrivals (the
# settings page's own start-up send is not tagged).
RECORD = """
if (location.href.startsWith("about:")) throw new Error("the page has not loaded yet");
window.__arrivals = {};
if (!window.__latencyRecording) {
  window.__latencyRecording = true;
  let inner = globalThis.__velixDispatch;
  const wrapper = (name, payload) => {
    if (name === "settings-changed") {
      const tag = payload?.trails?.[0]?.name;
      if (typeof tag === "string" && tag.startsWith("latency "))
        window.__arrivals[tag] = performance.timeOrigin + performance.now();
    }
    return inner?.(name, payload);
  };
  Object.defineProperty(globalThis, "__velixDispatch", {
    configurable: true,
    get: () => wrapper,
    set: (f) => { inner = f; },
  });
}
return true;
"""

SEND = """
const payload = %s;
const sentAt = performance.timeOrigin + performance.now();
__VELIX_HOST__.request(JSON.stringify({ kind: "invoke", cmd: "broadcast_settings", args: { payload } }))
  .catch((e) => console.error("[bench] broadcast failed:", e));
return sentAt;
"""


def try_eval(velix, window, script):
    try:
        return velix.eval(window, script)
    except EvalError:
        return False


def main():
    with MultiDesktop(FIRST, LAST) as desktop:
        desktop.set_monitors(LAYOUT, primary="DUMMY0")
        velix = Velix(desktop)
        try:
            velix.start()
            velix.wait_trace("setup: complete", timeout=60)
            for window in ("main", *OVERLAYS):
                wait_until(lambda w=window: try_eval(velix, w, RECORD), 60, 0.2, what=f"page {window}")
            sent = {}
            for i in range(SENDS):
                tag = f"latency {i}"
                payload = json.loads(json.dumps(PAYLOAD))
                payload["trails"][0]["name"] = tag
                sent[tag] = velix.eval("main", SEND % json.dumps(payload))
                # One send per 80 ms window at most, as the store sends during a drag.
                time.sleep(0.1)
            arrivals = {}
            for window in OVERLAYS:
                arrivals[window] = wait_until(
                    lambda w=window: (lambda got: got if len(got) == SENDS else None)(
                        velix.eval(w, "return window.__arrivals;")),
                    30, 0.2, what=f"every send in {window}")
            print(f"settings send to overlay page, {SENDS} sends, {len(OVERLAYS)} monitors, "
                  f"payload of {len(json.dumps(PAYLOAD))} bytes, ms")
            print("page          mean      p50      p95      max")
            worst = [max(arrivals[w][t] - sent[t] for w in OVERLAYS) for t in sent]
            rows = [(w, [arrivals[w][t] - sent[t] for t in sent]) for w in OVERLAYS]
            rows.append(("all (latest)", worst))
            for name, values in rows:
                values = sorted(values)
                p95 = values[min(len(values) - 1, int(len(values) * 0.95))]
                print(f"{name:<12} {statistics.fmean(values):7.2f}  {values[len(values) // 2]:7.2f}  "
                      f"{p95:7.2f}  {values[-1]:7.2f}")
        finally:
            velix.cleanup()


if __name__ == "__main__":
    main()
