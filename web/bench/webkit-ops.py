"""What single drawing operations and single features of the heaviest case cost in
the overlay page of the running program (WebKitGTK's CPU canvas), on Xvfb at
1920x1080. Each operation is repeated on a scratch canvas of the window's size,
then the canvas is read back so that the recorded drawing is rasterised inside
the measured time. Run: python3 web/bench/webkit-ops.py [ops|features|all];
for the features, FRAMES sets the frames per row, MODE another performance mode
and ROWS a comma-separated choice of rows."""

import copy
import json
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))

from desktop import Desktop, Velix  # noqa: E402
from xorg import free_display_in  # noqa: E402

from bench_program import start_with_bench_hook  # noqa: E402
from procs import TICKS, cpu_ticks, descendants  # noqa: E402

WHAT = sys.argv[1] if len(sys.argv) > 1 else "all"
FIRST, LAST = (int(v) for v in os.environ.get("VELIX_BENCH_DISPLAYS", "70-79").split("-"))
CASES = {c["name"]: c for c in json.loads((Path(__file__).parent / "cases.json").read_text())}

# Each operation: a setup body run once (gets ctx and returns a state) and a body
# run per repetition (gets ctx, state, i). Positions walk over the canvas so that
# no two draws land on the same pixels.
OPS_JS = r"""
const W = innerWidth, H = innerHeight;
const canvas = document.createElement("canvas");
canvas.width = W; canvas.height = H;
const ctx = canvas.getContext("2d");
const pos = (i) => [40 + ((i * 97) % (W - 80)), 40 + ((i * 61) % (H - 80))];
function sprite(r, stops) {
  const c = document.createElement("canvas");
  const s = Math.ceil(2 * r);
  c.width = s; c.height = s;
  const x = c.getContext("2d");
  const g = x.createRadialGradient(s / 2, s / 2, 0, s / 2, s / 2, s / 2);
  for (const [o, a] of stops) g.addColorStop(o, `rgba(0, 255, 200, ${a})`);
  x.fillStyle = g; x.beginPath(); x.arc(s / 2, s / 2, s / 2, 0, 7); x.fill();
  return c;
}
const STOPS = [[0, 0.9], [0.4, 0.4], [1, 0]];
const TEX = document.createElement("canvas"); TEX.width = W; TEX.height = H;
{ const tc = TEX.getContext("2d"); tc.fillStyle = "white";
  for (let i = 0; i < 60; i++) { tc.beginPath(); tc.arc(Math.random() * W, Math.random() * H, 1, 0, 7); tc.fill(); } }
const TEXBMP = await createImageBitmap(TEX);
const ops = {
  "radial gradient per fill": (n, r) => { for (let i = 0; i < n; i++) { const [x, y] = pos(i);
    const g = ctx.createRadialGradient(x, y, 0, x, y, r);
    for (const [o, a] of STOPS) g.addColorStop(o, `rgba(0, 255, 200, ${a * 0.5})`);
    ctx.fillStyle = g; ctx.beginPath(); ctx.arc(x, y, r, 0, 7); ctx.fill(); } },
  "unit gradient under transform": (n, r) => {
    const g = ctx.createRadialGradient(0, 0, 0, 0, 0, 1);
    for (const [o, a] of STOPS) g.addColorStop(o, `rgba(0, 255, 200, ${a})`);
    ctx.fillStyle = g;
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.setTransform(r, 0, 0, r, x, y); ctx.beginPath(); ctx.arc(0, 0, 1, 0, 7); ctx.fill(); }
    ctx.setTransform(1, 0, 0, 1, 0, 0); ctx.globalAlpha = 1; },
  "sprite drawImage scaled": (n, r) => { const s = sprite(64, STOPS);
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.drawImage(s, x - r, y - r, 2 * r, 2 * r); } ctx.globalAlpha = 1; },
  "sprite drawImage 1:1": (n, r) => { const s = sprite(r, STOPS);
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.drawImage(s, x - r, y - r); } ctx.globalAlpha = 1; },
  "sprite drawImage 1:1 integer": (n, r) => { const s = sprite(r, STOPS);
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.drawImage(s, Math.round(x - r), Math.round(y - r)); } ctx.globalAlpha = 1; },
  "solid arc fill each": (n, r) => { ctx.fillStyle = "rgb(0, 255, 200)";
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.beginPath(); ctx.arc(x, y, r, 0, 7); ctx.fill(); } ctx.globalAlpha = 1; },
  "solid arc fill each, colour text": (n, r) => {
    for (let i = 0; i < n; i++) { const [x, y] = pos(i);
      ctx.fillStyle = `rgba(0, 255, 200, ${(i % 100) / 100})`;
      ctx.beginPath(); ctx.arc(x, y, r, 0, 7); ctx.fill(); } },
  "solid arcs one path": (n, r) => { ctx.fillStyle = "rgba(0, 255, 200, 0.5)"; ctx.beginPath();
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.moveTo(x + r, y); ctx.arc(x, y, r, 0, 7); }
    ctx.fill(); },
  "ring stroke each": (n, r) => { ctx.strokeStyle = "rgb(0, 255, 200)"; ctx.lineWidth = 2;
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.beginPath(); ctx.arc(x, y, r, 0, 2 * Math.PI); ctx.stroke(); } ctx.globalAlpha = 1; },
  "line stroke 0.5 each": (n, r) => { ctx.strokeStyle = "rgb(0, 255, 200)"; ctx.lineWidth = 0.5;
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.3;
      ctx.beginPath(); ctx.moveTo(x, y); ctx.lineTo(x + r, y + r / 2); ctx.stroke(); } ctx.globalAlpha = 1; },
  "polyline 256 pts w=r round": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    for (let i = 0; i < n; i++) { const [x0, y0] = pos(i); ctx.beginPath();
      for (let k = 0; k < 256; k++) ctx.lineTo(x0 + 300 * Math.cos(k / 40 + i), y0 / 2 + 200 * Math.sin(k / 30 + i));
      ctx.stroke(); } },
  "polyline 256 pts w=r round Path2D": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    const paths = [];
    for (let i = 0; i < 20; i++) { const [x0, y0] = pos(i); const p = new Path2D();
      for (let k = 0; k < 256; k++) p.lineTo(x0 + 300 * Math.cos(k / 40 + i), y0 / 2 + 200 * Math.sin(k / 30 + i));
      paths.push(p); }
    for (let i = 0; i < n; i++) ctx.stroke(paths[i % 20]); },
  "clearRect r x r": (n, r) => { for (let i = 0; i < n; i++) ctx.clearRect(0, 0, r, r * 0.6); },
  "drawImage patch r x r alpha 0.5": (n, r) => { const t = document.createElement("canvas");
    t.width = W; t.height = H; const tc = t.getContext("2d"); tc.fillStyle = "white";
    for (let i = 0; i < 60; i++) { tc.beginPath(); tc.arc(Math.random() * W, Math.random() * H, 1, 0, 7); tc.fill(); }
    for (let i = 0; i < n; i++) { ctx.globalAlpha = 0.5;
      ctx.drawImage(t, 10, 10, r, r * 0.6, 10, 10, r, r * 0.6); } ctx.globalAlpha = 1; },
  "drawImage patch same source": (n, r) => { for (let i = 0; i < n; i++) { ctx.globalAlpha = 0.5;
      ctx.drawImage(TEX, 10, 10, r, r * 0.6, 10, 10, r, r * 0.6); } ctx.globalAlpha = 1; },
  "drawImage patch ImageBitmap": (n, r) => { for (let i = 0; i < n; i++) { ctx.globalAlpha = 0.5;
      ctx.drawImage(TEXBMP, 10, 10, r, r * 0.6, 10, 10, r, r * 0.6); } ctx.globalAlpha = 1; },
  "fillRect r x r alpha 0.5": (n, r) => { ctx.fillStyle = "rgba(255,255,255,0.5)";
    for (let i = 0; i < n; i++) ctx.fillRect(10, 10, r, r * 0.6); },
  "polyline lissajous 256 w=r": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    for (let i = 0; i < n; i++) { ctx.beginPath();
      for (let k = 0; k < 256; k++) { const t = (k + i) / 60; ctx.lineTo(W / 2 + Math.cos(Math.PI * t) * W * 0.35, H / 2 + Math.sin(1.3 * Math.PI * t) * H * 0.35); }
      ctx.stroke(); } },
  "polyline lissajous 256 w=r join round": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round"; ctx.lineJoin = "round";
    for (let i = 0; i < n; i++) { ctx.beginPath();
      for (let k = 0; k < 256; k++) { const t = (k + i) / 60; ctx.lineTo(W / 2 + Math.cos(Math.PI * t) * W * 0.35, H / 2 + Math.sin(1.3 * Math.PI * t) * H * 0.35); }
      ctx.stroke(); } ctx.lineJoin = "miter"; },
  "polyline lissajous 256 w=r Path2D reused": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    const p = new Path2D();
    for (let k = 0; k < 256; k++) { const t = k / 60; p.lineTo(W / 2 + Math.cos(Math.PI * t) * W * 0.35, H / 2 + Math.sin(1.3 * Math.PI * t) * H * 0.35); }
    for (let i = 0; i < n; i++) ctx.stroke(p); },
  "polyline 256 within 200 px w=r": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    for (let i = 0; i < n; i++) { ctx.beginPath();
      for (let k = 0; k < 256; k++) { const t = (k + i) / 60; ctx.lineTo(W / 2 + Math.cos(Math.PI * t) * 100, H / 2 + Math.sin(1.3 * Math.PI * t) * 100); }
      ctx.stroke(); } },
  "polyline 16 within 200 px w=r": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    for (let i = 0; i < n; i++) { ctx.beginPath();
      for (let k = 0; k < 16; k++) { const t = (k + i) / 4; ctx.lineTo(W / 2 + Math.cos(Math.PI * t) * 100, H / 2 + Math.sin(1.3 * Math.PI * t) * 100); }
      ctx.stroke(); } },
  "polyline lissajous 256 w=r in 8 pieces": (n, r) => { ctx.strokeStyle = "rgba(0, 255, 200, 0.1)";
    ctx.lineWidth = r; ctx.lineCap = "round";
    for (let i = 0; i < n; i++) { for (let c = 0; c < 255; c += 32) { ctx.beginPath();
      for (let k = c; k < Math.min(256, c + 33); k++) { const t = (k + i) / 60; ctx.lineTo(W / 2 + Math.cos(Math.PI * t) * W * 0.35, H / 2 + Math.sin(1.3 * Math.PI * t) * H * 0.35); }
      ctx.stroke(); } } },
  "sprite drawImage 1:1 fractional": (n, r) => { const s = sprite(r, STOPS);
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.drawImage(s, x - r + 0.37, y - r + 0.61); } ctx.globalAlpha = 1; },
  "ring annulus fill each": (n, r) => { ctx.fillStyle = "rgb(0, 255, 200)";
    for (let i = 0; i < n; i++) { const [x, y] = pos(i); ctx.globalAlpha = 0.5;
      ctx.beginPath(); ctx.arc(x, y, r + 1, 0, 2 * Math.PI); ctx.moveTo(x + r - 1, y);
      ctx.arc(x, y, r - 1, 2 * Math.PI, 0, true); ctx.fill(); } ctx.globalAlpha = 1; },
  "drawImage 32px tiles, 10% of r x r": (n, r) => { const cols = Math.floor(r / 32), rows = Math.floor(r * 0.6 / 32);
    for (let i = 0; i < n; i++) { ctx.globalAlpha = 0.5;
      for (let ty = 0; ty < rows; ty++) for (let tx = 0; tx < cols; tx++) if ((tx * 7 + ty * 13) % 10 === 0)
        ctx.drawImage(TEX, tx * 32, ty * 32, 32, 32, tx * 32, ty * 32, 32, 32); } ctx.globalAlpha = 1; },
  "drawImage 32px tiles no alpha": (n, r) => { const cols = Math.floor(r / 32), rows = Math.floor(r * 0.6 / 32);
    for (let i = 0; i < n; i++) {
      for (let ty = 0; ty < rows; ty++) for (let tx = 0; tx < cols; tx++) if ((tx * 7 + ty * 13) % 10 === 0)
        ctx.drawImage(TEX, tx * 32, ty * 32, 32, 32, tx * 32, ty * 32, 32, 32); } },
  "drawImage patch no alpha": (n, r) => { for (let i = 0; i < n; i++) {
      ctx.drawImage(TEX, 10, 10, r, r * 0.6, 10, 10, r, r * 0.6); } },
  "getImageData 1px only": (n, r) => {},
};
function time(name, n, r, mode) {
  ctx.clearRect(0, 0, W, H); ctx.getImageData(0, 0, 1, 1);
  ctx.globalCompositeOperation = mode;
  const t0 = performance.now();
  ops[name](n, r);
  ctx.getImageData(0, 0, 1, 1);
  const ms = performance.now() - t0;
  ctx.globalCompositeOperation = "source-over";
  return ms;
}
const plan = PLAN;
const out = [];
for (const [name, n, r, mode] of plan) {
  time(name, n, r, mode);
  const runs = [time(name, n, r, mode), time(name, n, r, mode), time(name, n, r, mode)].sort((a, b) => a - b);
  out.push([name, n, r, mode, runs[1], runs[1] * 1000 / n]);
}
return out;
"""

PLAN = [
    ["unit gradient under transform", 2000, 6, "lighter"],
    ["sprite drawImage 1:1", 2000, 6, "lighter"],
    ["sprite drawImage 1:1 fractional", 2000, 6, "lighter"],
    ["sprite drawImage scaled", 2000, 6, "lighter"],
    ["radial gradient per fill", 200, 40, "source-over"],
    ["sprite drawImage 1:1", 200, 40, "source-over"],
    ["solid arc fill each", 2000, 6, "lighter"],
    ["solid arcs one path", 2000, 6, "lighter"],
    ["ring stroke each", 2000, 6, "lighter"],
    ["ring annulus fill each", 2000, 6, "lighter"],
    ["line stroke 0.5 each", 2000, 10, "lighter"],
    ["polyline lissajous 256 w=r", 20, 2, "lighter"],
    ["polyline lissajous 256 w=r", 20, 2, "source-over"],
    ["polyline lissajous 256 w=r", 20, 1, "lighter"],
    ["polyline lissajous 256 w=r join round", 20, 2, "lighter"],
    ["polyline lissajous 256 w=r in 8 pieces", 20, 2, "lighter"],
    ["polyline lissajous 256 w=r Path2D reused", 20, 2, "lighter"],
    ["polyline 256 within 200 px w=r", 20, 2, "lighter"],
    ["polyline 16 within 200 px w=r", 20, 2, "lighter"],
    ["clearRect r x r", 20, 1400, "source-over"],
    ["drawImage patch same source", 20, 1400, "source-over"],
    ["drawImage 32px tiles, 10% of r x r", 20, 1400, "source-over"],
]

# Feature toggles on a copy of the heaviest payload: each row switches off one
# thing in all four trails ("gradients": glows filled as gradients, not copied
# from sprites).
FEATURES = [
    ("nothing off", {}, {}),
    ("gradients", {}, {"glowSprites": False}),
    ("particles", {"particleCount": 0}, {}),
    ("texture", {"textureOverlay": "none"}, {}),
    ("afterimages", {"afterimages": False}, {}),
    ("echoes", {"trailEcho": False}, {}),
    ("bursts", {"randomBursts": False}, {}),
    ("dots", {"persistOnClick": False}, {}),
    ("wells", {"gravityWell": False}, {}),
    ("nexus", {"nexusMode": False}, {}),
    ("trail stroke (lines)", {"renderMode": "lines"}, {}),
    ("comet", {"cometMode": False}, {}),
    ("tether+anchor", {"showTether": False, "showAnchor": False}, {}),
    ("nothing off (again)", {}, {}),
]


def run_ops(velix):
    plan = PLAN
    if os.environ.get("PLAN"):
        plan = json.loads(Path(os.environ["PLAN"]).read_text())
    result = velix.eval("overlay", OPS_JS.replace("PLAN", json.dumps(plan)), timeout=600)
    print("single operations on a scratch canvas, rasterised, median of 3")
    print(f"{'operation':<36} {'n':>5} {'size':>6} {'mode':<12} {'total ms':>9} {'us/op':>8}")
    for name, n, r, mode, ms, us in result:
        print(f"{name:<36} {n:>5} {r:>6} {mode:<12} {ms:9.3f} {us:8.2f}", flush=True)


def run_features(velix, frames):
    heavy = CASES["heaviest load"]
    print(f"heaviest load with one thing off, {frames} frames, ms (raster yes); cpu: the web "
          "process's CPU time per frame, which a busy machine inflates far less than the clock")
    print(f"{'off':<24} {'mean':>8} {'p95':>8} {'p99':>8} {'cpu':>8}")
    rows = os.environ.get("ROWS")
    for label, change, extra in FEATURES:
        if rows and label not in rows.split(","):
            continue
        payload = copy.deepcopy(heavy["payload"])
        if os.environ.get("MODE"):
            payload["global"]["performanceMode"] = os.environ["MODE"]
        for t in payload["trails"]:
            t.update(change)
        # Echoes and wells of the row before live 2 s: 130 frames see them go.
        options = {"payload": payload, "frames": frames, "warmupFrames": 130,
                   "clickEveryMs": heavy["clickEveryMs"], "flush": True, **extra}
        pids = descendants(velix.proc.pid)
        before = {p: cpu_ticks(p) for p in pids}
        r = velix.eval("overlay", f"return __velixBench.run({json.dumps(options)});", timeout=600)
        # The overlays' web process is the one that worked.
        spent = max((cpu_ticks(p) - t for p, t in before.items()), default=0)
        cpu = spent * 1000 / TICKS / (frames + options["warmupFrames"])
        print(f"{label:<24} {r['meanMs']:8.3f} {r['p95Ms']:8.3f} {r['p99Ms']:8.3f} {cpu:8.2f}",
              flush=True)


def main():
    start = int(free_display_in(FIRST, LAST)[1:])
    with Desktop(width=1920, height=1080, start=start) as desktop:
        velix = Velix(desktop)
        try:
            start_with_bench_hook(velix, 900)
            if WHAT in ("ops", "all"):
                run_ops(velix)
            if WHAT in ("features", "all"):
                run_features(velix, int(os.environ.get("FRAMES", "150")))
        finally:
            velix.cleanup()


if __name__ == "__main__":
    main()
