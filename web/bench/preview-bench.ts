// The previews' own work per display frame, drawn into real canvases: the live
// strip's step and draw, and a frame of every card preview of a page at once.
// Each frame reads one pixel back, so deferred drawing is rasterised inside the
// measured time. Used by editor-pages-bench.mjs.

import { bundleTable, presetTable } from "../settings/catalogue";
import { CARD_FRAMES, cardTrails, drawCardFrame } from "../settings/preview/card";
import { LiveSimulation } from "../settings/preview/live";
import { DEFAULT_TRAIL, RENDER_MODES, type TrailConfig } from "../shared/settings";

function canvas(width: number, height: number): CanvasRenderingContext2D {
  const c = document.createElement("canvas");
  c.width = width;
  c.height = height;
  document.body.append(c);
  const ctx = c.getContext("2d");
  if (!ctx) throw new Error("no 2D context");
  return ctx;
}

function stats(times: number[]): { mean: number; p95: number; max: number } {
  const sorted = [...times].sort((a, b) => a - b);
  const mean = sorted.reduce((s, v) => s + v, 0) / Math.max(1, sorted.length);
  return {
    mean,
    p95: sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] ?? 0,
    max: sorted[sorted.length - 1] ?? 0,
  };
}

// The strip's frames at 16 ms steps; the first frame only takes the baseline.
function live(trail: Partial<TrailConfig>, frames: number, width = 900, height = 110) {
  const ctx = canvas(width, height);
  const config = { ...DEFAULT_TRAIL, ...trail };
  const sim = new LiveSimulation();
  const times: number[] = [];
  for (let i = 0; i <= frames; i++) {
    const t = 1000 + 16 * i;
    const start = performance.now();
    if (sim.step(t, config, width, height)) {
      sim.draw(ctx, config, width, height, 1, t);
      ctx.getImageData(0, 0, 1, 1);
      times.push(performance.now() - start);
    }
  }
  ctx.canvas.remove();
  return stats(times);
}

// One display frame of every card at once, for the 60 frames of their run.
function cards(
  items: readonly { settings?: Partial<TrailConfig>; trails?: readonly Partial<TrailConfig>[] }[],
  width: number,
  height: number,
) {
  const drawn = items.map((item) => ({
    ctx: canvas(width, height),
    trails: cardTrails(item.settings, item.trails),
  }));
  const times: number[] = [];
  for (let frame = 0; frame < CARD_FRAMES; frame++) {
    const start = performance.now();
    for (const d of drawn) {
      drawCardFrame(d.ctx, d.trails, width, height, frame);
      d.ctx.getImageData(0, 0, 1, 1);
    }
    times.push(performance.now() - start);
  }
  for (const d of drawn) d.ctx.canvas.remove();
  return { count: items.length, ...stats(times) };
}

const HEAVY: Partial<TrailConfig> = {
  trailLength: 128,
  trailWidth: 20,
  particleCount: 200,
  orbRadius: 50,
  velocityThickness: true,
  cometMode: true,
  breathing: true,
  colorMode: "rainbow",
  turbulence: 1,
};

declare global {
  interface Window {
    __previewBench: {
      live(frames: number): { name: string; mean: number; p95: number; max: number }[];
      cards(): { name: string; count: number; mean: number; p95: number; max: number }[];
    };
  }
}

window.__previewBench = {
  live: (frames) => [
    { name: "default trail", ...live({}, frames) },
    ...RENDER_MODES.map((mode) => ({
      name: `heavy ${mode}`,
      ...live({ ...HEAVY, renderMode: mode }, frames),
    })),
  ],
  cards: () => [
    {
      name: "trails page presets",
      ...cards(
        presetTable.map((p) => ({ settings: p.settings })),
        84,
        28,
      ),
    },
    ...[1, 2, 3, 4].map((n) => ({
      name: `presets page ${n}-trail`,
      ...cards(
        bundleTable
          .filter((b) => b.trailCount === n)
          .map((b) => ({ settings: b.trails[0], trails: b.trails })),
        180,
        36,
      ),
    })),
  ],
};
