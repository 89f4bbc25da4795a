// A measuring hook: drives the frame loop with a synthetic clock and reports
// how long the page's own work (simulation and draw calls) takes per frame.
// The live loop is paused while it runs and resumed afterwards.
import { GlowSprites } from "../shared/glow-sprites";
import type { Rect } from "./region";
import type { OverlayRuntime } from "./runtime";

export interface BenchOptions {
  payload: unknown;
  frames?: number;
  warmupFrames?: number;
  frameMs?: number;
  // Synthetic click period in ms; 0 for none.
  clickEveryMs?: number;
  // Read one pixel back after each frame inside the measured time, which
  // makes a deferred canvas rasterise the frame's drawing there; otherwise it
  // is read back outside it.
  flush?: boolean;
  // false: glows and wells are filled as gradients, as without sprites, for
  // comparing the two in one page.
  glowSprites?: boolean;
}

export interface BenchResult {
  frames: number;
  meanMs: number;
  p95Ms: number;
  p99Ms: number;
  maxMs: number;
  flush: boolean;
  width: number;
  height: number;
  devicePixelRatio: number;
  // What each frame changed on the canvas, on average: the rectangles and
  // pixels (backing store) a page hands the host when the host presents.
  rectsPerFrame: number;
  pixelsPerFrame: number;
}

// The live loop's counters, for a test that waits for frames rather than time.
export interface FrameCounters {
  // The page clock and the time the simulation stepped through, ms.
  now: number;
  simulated: number;
  display: number;
  drawn: number;
  painted: boolean;
  sleeping: boolean;
}

declare global {
  var __velixBench:
    { run(options: BenchOptions): BenchResult; frames(): FrameCounters } | undefined;
}

function percentile(sorted: readonly number[], p: number): number {
  if (sorted.length === 0) return 0;
  const i = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, i)];
}

export function summarise(samples: readonly number[]): {
  mean: number;
  p95: number;
  p99: number;
  max: number;
} {
  const sorted = [...samples].sort((a, b) => a - b);
  const mean = sorted.reduce((a, b) => a + b, 0) / Math.max(1, sorted.length);
  return {
    mean,
    p95: percentile(sorted, 95),
    p99: percentile(sorted, 99),
    max: sorted[sorted.length - 1] ?? 0,
  };
}

// The synthetic clock goes on from one run to the next, as a page clock does:
// the trails keep the times of their last burst, echo and afterimage, and a run
// that started the clock over would see none of these until it passed them.
let clock = 10_000;

export function runBench(runtime: OverlayRuntime, options: BenchOptions): BenchResult {
  const frames = Math.max(1, Math.floor(options.frames ?? 600));
  const warmup = Math.max(0, Math.floor(options.warmupFrames ?? 120));
  const frameMs = options.frameMs ?? 1000 / 60;
  const clickEvery = options.clickEveryMs ?? 0;
  const flush = options.flush === true;
  const canvas = runtime.surfaceCanvas;
  const ctx = runtime.renderer.ctx;
  const ratio = runtime.dpr;
  const width = canvas.width / ratio;
  const height = canvas.height / ratio;

  const saved = {
    global: runtime.global,
    trails: runtime.trails,
    target: runtime.targetVisibility,
  };
  let t = clock;
  const renderer = runtime.renderer;
  const sprites = { glows: [...renderer.glows], wells: renderer.effects.wellSprites };
  if (options.glowSprites === false) {
    const none = new GlowSprites(1, 0, () => null);
    renderer.glows.fill(none);
    renderer.effects.wellSprites = none;
  }
  runtime.pause();
  runtime.setClock(() => t);
  try {
    runtime.applySettings(options.payload);
    runtime.targetVisibility = 1;
    runtime.fade = 1;
    runtime.lastFrameTime = -1;
    let nextClick = t + clickEvery;
    const samples: number[] = [];
    const total = warmup + frames;
    // Where the page does not hand frames over, the damage is taken here, so
    // the figures say what handing them over would cost.
    const handed = runtime.handedOver;
    const damage: Rect[] = [];
    let rects = 0;
    let pixels = 0;
    // The cursor's path starts over with each run, so that runs of the same
    // length draw the same shapes and their figures compare.
    const pathStart = t;
    for (let i = 0; i <= total; i++) {
      // A cursor sweeping a Lissajous path over most of the canvas.
      const phase = ((t - pathStart) / 1000) * Math.PI;
      const x = width / 2 + Math.cos(phase) * width * 0.35;
      const y = height / 2 + Math.sin(phase * 1.3) * height * 0.35;
      runtime.onCursorMove({
        x: runtime.fit.offsetX + x * ratio,
        y: runtime.fit.offsetY + y * ratio,
      });
      if (clickEvery > 0 && t >= nextClick) {
        nextClick += clickEvery;
        runtime.onCursorClick({
          x: runtime.fit.offsetX + x * ratio,
          y: runtime.fit.offsetY + y * ratio,
        });
      }
      const before = { rects: handed.rects, pixels: handed.pixels };
      const start = performance.now();
      runtime.renderFrame(t);
      if (flush) ctx.getImageData(0, 0, 1, 1);
      const spent = performance.now() - start;
      // A live page's frames are rasterised as they are presented. Without it
      // a deferred canvas keeps recording: a frame that clears only part of
      // the canvas cannot drop the earlier frames' drawing, and every later
      // frame pays for the growing record.
      if (!flush) ctx.getImageData(0, 0, 1, 1);
      if (!runtime.handsOverFrames) {
        const n = renderer.takeDamage(damage);
        for (let k = 0; k < n; k++) {
          handed.rects += 1;
          handed.pixels += damage[k].width * damage[k].height;
        }
      }
      if (i > warmup) {
        samples.push(spent);
        rects += handed.rects - before.rects;
        pixels += handed.pixels - before.pixels;
      }
      t += frameMs;
    }
    const s = summarise(samples);
    return {
      frames: samples.length,
      meanMs: s.mean,
      p95Ms: s.p95,
      p99Ms: s.p99,
      maxMs: s.max,
      flush,
      width: canvas.width,
      height: canvas.height,
      devicePixelRatio: ratio,
      rectsPerFrame: rects / Math.max(1, samples.length),
      pixelsPerFrame: pixels / Math.max(1, samples.length),
    };
  } finally {
    clock = t + 1000;
    renderer.glows.splice(0, sprites.glows.length, ...sprites.glows);
    renderer.effects.wellSprites = sprites.wells;
    runtime.global = saved.global;
    runtime.trails = saved.trails;
    runtime.targetVisibility = saved.target;
    runtime.setClock(null);
    runtime.resume();
  }
}

export function installBenchHook(runtime: OverlayRuntime): void {
  globalThis.__velixBench = {
    run: (options) => runBench(runtime, options),
    frames: () => ({
      now: runtime.now(),
      simulated: runtime.simulatedMs,
      display: runtime.displayFrames,
      drawn: runtime.drawnFrames,
      painted: runtime.renderer.painted,
      sleeping: runtime.sleeping,
    }),
  };
}
