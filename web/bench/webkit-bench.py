"""The overlay page's own work per frame (simulation and draw calls, not
presentation) inside the running program: the page's bench hook run through the
test automation socket in the overlay window of the real binary (WebKitGTK), on
Xvfb at 1920x1080 with openbox and xcompmgr. The cases are those of
overlay-bench.mjs (cases.json). Run: python3 web/bench/webkit-bench.py [frames]"""

import json
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from desktop import Desktop, Velix  # noqa: E402
from xorg import free_display_in  # noqa: E402

from bench_program import start_with_bench_hook  # noqa: E402

FRAMES = int(sys.argv[1]) if len(sys.argv) > 1 else 600
# The displays this bench may take; override with VELIX_BENCH_DISPLAYS=first-last.
FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_DISPLAYS", "70-79").split("-"))
CASES = json.loads((Path(__file__).parent / "cases.json").read_text())
# A whole run of the heaviest case with rasterisation takes a while in software.
RUN_TIMEOUT_S = 900


def main():
    start = int(free_display_in(FIRST, LAST)[1:])
    with Desktop(width=1920, height=1080, start=start) as desktop:
        velix = Velix(desktop)
        try:
            start_with_bench_hook(velix, RUN_TIMEOUT_S)
            size = velix.eval("overlay", "return [innerWidth, innerHeight, devicePixelRatio];")
            # One unmeasured pass over every case first: the first run of a path in
            # WebKitGTK is two to three times slower than the next, so without it
            # the order of the cases would change the figures.
            for case in CASES:
                for flush in (False, True):
                    options = {"payload": case["payload"], "frames": 120, "warmupFrames": 0,
                               "clickEveryMs": case["clickEveryMs"], "flush": flush}
                    velix.eval("overlay", f"return __velixBench.run({json.dumps(options)});")
            print(f"overlay page work per frame, WebKitGTK in the program, {FRAMES} frames at "
                  f"{size[0]}x{size[1]} (device pixel ratio {size[2]}), ms")
            print("engine     case            raster     mean      p95      p99      max")
            for case in CASES:
                for flush in (False, True):
                    options = {"payload": case["payload"], "frames": FRAMES,
                               "clickEveryMs": case["clickEveryMs"], "flush": flush}
                    r = velix.eval("overlay", f"return __velixBench.run({json.dumps(options)});")
                    print(f"{'webkitgtk':<10} {case['name']:<15} {'yes' if flush else 'no ':<3}   "
                          f"{r['meanMs']:8.3f} {r['p95Ms']:8.3f} {r['p99Ms']:8.3f} {r['maxMs']:8.3f}",
                          flush=True)
            print("raster no: draw calls only (each frame is rasterised after the measured time, as "
                  "presenting it would); raster yes: the rasterisation is inside the measured time")
        finally:
            velix.cleanup()


if __name__ == "__main__":
    main()
