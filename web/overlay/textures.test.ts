import { describe, expect, it, vi } from "vitest";
import {
  drawTexturePattern,
  TextureCache,
  type TextureContext,
  type TextureSurface,
  type TextureTarget,
} from "./textures";

interface Call {
  op: string;
  args: unknown[];
  fillStyle?: unknown;
  strokeStyle?: unknown;
}

// Records the drawing calls a pattern makes; node has no canvas to draw into.
function recorder(): { ctx: TextureContext; calls: Call[] } {
  const calls: Call[] = [];
  const state = { fillStyle: "" as unknown, strokeStyle: "" as unknown, lineWidth: 1 };
  const gradient =
    (op: string) =>
    (...args: unknown[]) => {
      const stops: unknown[] = [];
      calls.push({ op, args: [...args, stops] });
      return { addColorStop: (offset: number, colour: string) => stops.push([offset, colour]) };
    };
  const record =
    (op: string) =>
    (...args: unknown[]) => {
      calls.push({ op, args, fillStyle: state.fillStyle, strokeStyle: state.strokeStyle });
    };
  const ctx = {
    ...Object.fromEntries(
      ["beginPath", "closePath", "arc", "moveTo", "lineTo", "fill", "stroke", "clearRect"].map(
        (op) => [op, record(op)],
      ),
    ),
    createRadialGradient: gradient("radial"),
    createLinearGradient: gradient("linear"),
  };
  Object.defineProperties(ctx, {
    fillStyle: { get: () => state.fillStyle, set: (v) => (state.fillStyle = v) },
    strokeStyle: { get: () => state.strokeStyle, set: (v) => (state.strokeStyle = v) },
    lineWidth: { get: () => state.lineWidth, set: (v) => (state.lineWidth = v) },
  });
  return { ctx: ctx as unknown as TextureContext, calls };
}

function fixture() {
  const made: { surface: TextureSurface; calls: Call[] }[] = [];
  const cache = new TextureCache(() => {
    const { ctx, calls } = recorder();
    const surface: TextureSurface = { canvas: { width: 0, height: 0 } as never, ctx };
    made.push({ surface, calls });
    return surface;
  }, Math.random);
  const draws: { alpha: number; args: unknown[] }[] = [];
  const sink: { globalAlpha: number; drawImage(...args: unknown[]): void } = {
    globalAlpha: 1,
    drawImage: (...args) => {
      draws.push({ alpha: sink.globalAlpha, args });
    },
  };
  const target = sink as unknown as TextureTarget;
  const generations = () => made[0]?.calls.filter((c) => c.op === "clearRect").length ?? 0;
  return { cache, made, draws, target, generations };
}

const starfield = { textureOverlay: "starfield", colorPrimary: "#00ffc8" };

describe("TextureCache", () => {
  it("generates once and then copies the cached canvas at half alpha", () => {
    const f = fixture();
    for (let i = 0; i < 3; i++) f.cache.renderTextureOverlay(f.target, starfield, 800, 600);
    expect(f.made).toHaveLength(1);
    expect(f.generations()).toBe(1);
    expect(f.draws).toHaveLength(3);
    expect(f.draws[0]).toEqual({ alpha: 0.5, args: [f.made[0].surface.canvas, 0, 0, 800, 600] });
    expect(f.target.globalAlpha).toBe(1);
    expect(f.made[0].surface.canvas).toMatchObject({ width: 800, height: 600 });
  });

  it.each([
    ["marking it dirty", (c: TextureCache) => c.markTextureDirty(), starfield, 800],
    ["a new texture name", () => {}, { ...starfield, textureOverlay: "vortex" }, 800],
    ["a new canvas size", () => {}, starfield, 1024],
  ])("regenerates after %s", (_label, change, config, width) => {
    const f = fixture();
    f.cache.renderTextureOverlay(f.target, starfield, 800, 600);
    change(f.cache);
    f.cache.renderTextureOverlay(f.target, config, width, 600);
    expect(f.generations()).toBe(2);
    expect(f.made).toHaveLength(1);
  });

  it("keeps the cache untouched while the texture is none", () => {
    const f = fixture();
    f.cache.renderTextureOverlay(f.target, starfield, 800, 600);
    f.cache.renderTextureOverlay(f.target, { ...starfield, textureOverlay: "none" }, 800, 600);
    expect(f.draws).toHaveLength(1);
    f.cache.renderTextureOverlay(f.target, starfield, 800, 600);
    expect(f.generations()).toBe(1);
  });

  it("lays out the pattern anew after a change that does not touch it", () => {
    const f = fixture();
    f.cache.renderTextureOverlay(f.target, starfield, 800, 600);
    f.cache.markTextureDirty();
    f.cache.renderTextureOverlay(f.target, starfield, 800, 600);
    const arcs = f.made[0].calls.filter((c) => c.op === "arc").map((c) => c.args);
    expect(arcs).toHaveLength(160);
    expect(arcs.slice(80)).not.toEqual(arcs.slice(0, 80));
  });

  it("draws nothing, and asks only once, without a 2D context", () => {
    let asked = 0;
    const cache = new TextureCache(() => {
      asked += 1;
      return null;
    });
    const draws: unknown[] = [];
    const target = { globalAlpha: 1, drawImage: (...a: unknown[]) => draws.push(a) };
    cache.renderTextureOverlay(target as unknown as TextureTarget, starfield, 100, 100);
    cache.renderTextureOverlay(target as unknown as TextureTarget, starfield, 100, 100);
    expect(draws).toHaveLength(0);
    expect(asked).toBe(1);
  });

  it("copies an empty texture for an unknown name", () => {
    const f = fixture();
    f.cache.renderTextureOverlay(f.target, { ...starfield, textureOverlay: "plasma" }, 50, 50);
    expect(f.made[0].calls.map((c) => c.op)).toEqual(["clearRect"]);
    expect(f.draws).toHaveLength(1);
  });
});

describe("texture patch", () => {
  // Stars (starfield: x, y, radius, alpha per star) at chosen texture px.
  const stars: [number, number][] = [
    [10, 10],
    [31, 200],
    [64, 64],
    [250, 33],
    [260, 190],
    [399, 299],
  ];
  function seeded(w: number, h: number) {
    const values = stars.flatMap(([x, y]) => [x / w, y / h, 0.5, 0.5]);
    let i = 0;
    // Stars beyond the chosen ones all land on the first.
    return () => (i < values.length ? values[i++] : values[i++ % 4]);
  }

  it.each([1, 1.5, 2])(
    "at scale %s copies each pixel near a star once and no pixel twice",
    (scale) => {
      const w = 400;
      const h = 300;
      const cache = new TextureCache(
        () => {
          const { ctx } = recorder();
          return { canvas: { width: 0, height: 0 } as never, ctx };
        },
        seeded(w, h),
      );
      cache.fetchTexture(starfield, w, h);
      const W = Math.round(w * scale);
      const H = Math.round(h * scale);
      const region = { x: 7, y: 3, width: W - 20, height: H - 9 };
      const draws: number[][] = [];
      const target = {
        globalAlpha: 1,
        drawImage: (...a: unknown[]) => {
          expect(target.globalAlpha).toBe(0.5);
          draws.push(a.slice(1) as number[]);
        },
      };
      cache.patchTexture(target as unknown as TextureTarget, region, scale);
      expect(target.globalAlpha).toBe(1);
      const times = new Uint8Array(W * H);
      for (const [sx, sy, sw, sh, dx, dy, dw, dh] of draws) {
        expect([dx, dy, dw, dh].every(Number.isInteger)).toBe(true);
        expect([sx, sy, sw, sh]).toEqual([dx / scale, dy / scale, dw / scale, dh / scale]);
        expect(dx >= region.x && dy >= region.y).toBe(true);
        expect(dx + dw <= region.x + region.width && dy + dh <= region.y + region.height).toBe(
          true,
        );
        for (let py = dy; py < dy + dh; py++)
          for (let px = dx; px < dx + dw; px++) times[py * W + px]++;
      }
      expect(times.every((n) => n <= 1)).toBe(true);
      // Every backing-store pixel within 2 px of a star (radius 1.05) inside the region.
      for (const [x, y] of stars) {
        for (let py = Math.floor((y - 2) * scale); py <= (y + 2) * scale; py++) {
          for (let px = Math.floor((x - 2) * scale); px <= (x + 2) * scale; px++) {
            const inside =
              px >= region.x &&
              py >= region.y &&
              px < region.x + region.width &&
              py < region.y + region.height;
            if (inside) expect(times[py * W + px]).toBe(1);
          }
        }
      }
      // And far less than the whole region.
      const copied = times.reduce((a, b) => a + b, 0);
      expect(copied).toBeLessThan(region.width * region.height * 0.3);
    },
  );

  it("copies nothing where the texture is empty, and everything for a shape of no finite size", () => {
    const target = { globalAlpha: 1, drawImage: vi.fn() };
    const f = fixture();
    f.cache.fetchTexture({ ...starfield, textureOverlay: "plasma" }, 200, 100);
    f.cache.patchTexture(
      target as unknown as TextureTarget,
      { x: 0, y: 0, width: 200, height: 100 },
      1,
    );
    expect(target.drawImage).not.toHaveBeenCalled();

    const cache = new TextureCache(
      () => {
        const { ctx } = recorder();
        return { canvas: { width: 0, height: 0 } as never, ctx };
      },
      () => NaN,
    );
    cache.fetchTexture(starfield, 200, 100);
    cache.patchTexture(
      target as unknown as TextureTarget,
      { x: 0, y: 0, width: 200, height: 100 },
      1,
    );
    const rows = target.drawImage.mock.calls.map((c) => c.slice(5));
    expect(rows).toEqual([
      [0, 0, 200, 32],
      [0, 32, 200, 32],
      [0, 64, 200, 32],
      [0, 96, 200, 4],
    ]);
  });
});

describe("patterns", () => {
  it("puts vortex dot 0 at the centre and dot 60 half way out on the +x side", () => {
    const { ctx, calls } = recorder();
    drawTexturePattern(ctx, "vortex", 800, 600, "1, 2, 3");
    const arcs = calls.filter((c) => c.op === "arc");
    expect(arcs).toHaveLength(120);
    expect(arcs[0].args.slice(0, 3)).toEqual([400, 300, 1.5]);
    expect(arcs[0].fillStyle).toBe("rgba(1, 2, 3, 0.08)");
    const [x, y, radius] = arcs[60].args as number[];
    expect(x).toBeCloseTo(400 + 500 / 2, 9); // half-diagonal 500
    expect(y).toBeCloseTo(300, 9);
    expect(radius).toBeCloseTo(1, 9);
    expect(arcs[60].fillStyle).toBe("rgba(1, 2, 3, 0.04)");
  });

  it.each([
    ["starfield", 80, "arc"],
    ["nebula-noise", 6, "radial"],
    ["energy-filaments", 30, "stroke"],
    ["constellation", 60, "arc"],
    ["aurora-veil", 5, "linear"],
  ])("%s draws %i of its elements", (name, count, op) => {
    const { ctx, calls } = recorder();
    drawTexturePattern(ctx, name, 400, 300, "1, 2, 3", () => 0.5);
    expect(calls.filter((c) => c.op === op)).toHaveLength(count);
  });

  it("links only constellation stars closer than 120 px", () => {
    const { ctx, calls } = recorder();
    // Stars take turns at x = 0, 119.9, 240 and 360 (each star draws x, y,
    // radius and alpha): 119.9 px apart is linked, 120.1 and exactly 120 are not.
    const xs = [0, 119.9, 240, 360];
    let i = 0;
    const random = () => {
      const k = i++;
      return k % 4 === 0 ? xs[(k / 4) % 4] / 1000 : k % 4 === 1 ? 0 : 0.5;
    };
    drawTexturePattern(ctx, "constellation", 1000, 10, "1, 2, 3", random);
    const lines = calls.filter((c) => c.op === "stroke");
    // 15 stars at each x: every pair at one x, and every pair across 0 and 119.9.
    expect(lines).toHaveLength(4 * ((15 * 14) / 2) + 15 * 15);
    expect(lines[0].strokeStyle).toBe("rgba(1, 2, 3, 0.05)");
  });

  it("closes each aurora band along its lower edge", () => {
    const { ctx, calls } = recorder();
    drawTexturePattern(ctx, "aurora-veil", 8, 100, "1, 2, 3", () => 0);
    const firstBand = calls.slice(0, calls.findIndex((c) => c.op === "fill") + 1);
    expect(firstBand.map((c) => [c.op, ...c.args])).toEqual([
      [
        "linear",
        0,
        -30,
        0,
        30,
        [
          [0, "rgba(1, 2, 3, 0)"],
          [0.5, "rgba(1, 2, 3, 0.04)"],
          [1, "rgba(1, 2, 3, 0)"],
        ],
      ],
      ["beginPath"],
      ["moveTo", 0, 0],
      ["lineTo", 0, 0],
      ["lineTo", 4, Math.sin(4 * 0.003) * 30],
      ["lineTo", 8, Math.sin(8 * 0.003) * 30],
      ["lineTo", 8, 30],
      ["lineTo", 0, 30],
      ["closePath"],
      ["fill"],
    ]);
  });
});
