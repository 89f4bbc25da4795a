import { describe, expect, it } from "vitest";
import { DEFAULT_TRAIL, type TrailConfig } from "./settings";
import { renderTrail, rgba, type DrawState } from "./draw";
import { GlowSprites, uniformScale, type GlowSurface } from "./glow-sprites";
import { recordingContext, type RecordedGradient, type RecordingContext } from "./test-canvas";

// Sprites on recording contexts, so that what each one holds can be read back.
function spriteFactory() {
  const made: { surface: GlowSurface; rec: RecordingContext }[] = [];
  const create = () => {
    const rec = recordingContext();
    const surface: GlowSurface = { canvas: { width: 0, height: 0 } as never, ctx: rec.ctx };
    made.push({ surface, rec });
    return surface;
  };
  const recOf = (canvas: unknown) => made.find((m) => m.surface.canvas === canvas)?.rec;
  return { made, create, recOf };
}

// A glow as it lands on the canvas: centre and radius in backing-store pixels,
// and its stops' colours with the alphas the canvas applies.
interface Glow {
  x: number;
  y: number;
  radius: number;
  stops: [number, string, number][];
}

function stopsOf(g: RecordedGradient, alpha: number): [number, string, number][] {
  return g.stops.map(([offset, text]) => {
    const m = /^rgba\((.*), ([\d.e-]+)\)$/.exec(text);
    if (!m) throw new Error(text);
    return [offset, m[1], Number(m[2]) * alpha];
  });
}

// The glows a recording holds: gradient fills (under any transform) and
// sprite copies (at the identity).
function glowsOf(rec: RecordingContext, recOf: (c: unknown) => RecordingContext | undefined) {
  const out: Glow[] = [];
  for (const c of rec.calls) {
    if (c.name === "fill" && typeof c.fillStyle === "object") {
      const g = c.fillStyle as RecordedGradient;
      const [a, b, cc, d, e, f] = c.transform;
      const [x, y, , , , r] = g.args;
      out.push({
        x: a * x + cc * y + e,
        y: b * x + d * y + f,
        radius: r * Math.sqrt(Math.abs(a * d - b * cc)),
        stops: stopsOf(g, c.globalAlpha),
      });
    } else if (c.name === "drawImage") {
      expect(c.transform).toEqual([1, 0, 0, 1, 0, 0]);
      const [canvas, dx, dy] = c.args as [unknown, number, number];
      expect(Number.isInteger(dx) && Number.isInteger(dy)).toBe(true);
      const sprite = recOf(canvas) as RecordingContext;
      const g = sprite.named("fill").at(-1)?.fillStyle as RecordedGradient;
      const [x, y, , , , r] = g.args;
      out.push({ x: dx + x, y: dy + y, radius: r, stops: stopsOf(g, c.globalAlpha) });
    }
  }
  return out;
}

const config = (over: Partial<TrailConfig> = {}): TrailConfig => ({ ...DEFAULT_TRAIL, ...over });

function trail(n: number): DrawState {
  return {
    trail: Array.from({ length: n }, (_, i) => ({
      x: 13.37 * i + 0.3,
      y: 40 + 25 * Math.sin(i / 3),
      speed: 37 * i,
    })),
    particles: [],
    orbX: 0,
    orbY: 0,
    orbVx: 0,
    orbVy: 0,
  };
}

describe("glow sprites", () => {
  it.each(["glowing-orbs", "shockwave", "fireflies", "spiral"])(
    "draw each %s glow where, as large and as bright as, its gradient",
    (mode) => {
      const c = config({ renderMode: mode, trailWidth: 9, velocityThickness: true });
      const plain = recordingContext();
      plain.ctx.setTransform(1.5, 0, 0, 1.5, 7, 3);
      renderTrail(plain.ctx, trail(24), c, "10, 20, 30", 0.9, 1234);

      const f = spriteFactory();
      const sprites = new GlowSprites(2, 48, f.create, rgba);
      const rec = recordingContext();
      rec.ctx.setTransform(1.5, 0, 0, 1.5, 7, 3);
      renderTrail(rec.ctx, trail(24), c, "10, 20, 30", 0.9, 1234, sprites);

      const want = glowsOf(plain, f.recOf);
      const got = glowsOf(rec, f.recOf);
      expect(rec.named("drawImage")).toHaveLength(23);
      expect(got).toHaveLength(want.length);
      for (let i = 0; i < want.length; i++) {
        // Whole pixels: half a pixel off at most each way; sizes in half pixels.
        expect(Math.abs(got[i].x - want[i].x)).toBeLessThanOrEqual(0.5);
        expect(Math.abs(got[i].y - want[i].y)).toBeLessThanOrEqual(0.5);
        expect(Math.abs(got[i].radius - want[i].radius)).toBeLessThanOrEqual(0.25);
        expect(got[i].stops.map(([o, t]) => [o, t])).toEqual(want[i].stops.map(([o, t]) => [o, t]));
        got[i].stops.forEach(([, , a], k) => expect(a).toBeCloseTo(want[i].stops[k][2], 3));
      }
      // The rest of the drawing is as before, and so is the transform after it.
      const rest = (r: RecordingContext) =>
        r.calls
          .filter(
            (x) => x.name === "stroke" || (x.name === "fill" && typeof x.fillStyle === "string"),
          )
          .map((x) => [x.name, x.transform, x.globalAlpha, x.lineWidth]);
      expect(rest(rec)).toEqual(rest(plain));
      expect(rec.transform()).toEqual([1.5, 0, 0, 1.5, 7, 3]);
    },
  );

  it("paints each size once per colour and again when the colour changes", () => {
    const f = spriteFactory();
    const sprites = new GlowSprites(2, 48, f.create, rgba);
    const rec = recordingContext();
    const stops = [
      [0, 0.8],
      [1, 0],
    ] as const;
    const paints = () => f.made.reduce((n, m) => n + m.rec.named("fill").length, 0);
    sprites.use("1, 2, 3", stops);
    for (const r of [3, 3.1, 3.3, 5]) expect(sprites.draw(rec.ctx, 10, 10, r, 0.5)).toBe(true);
    // 3 and 3.1 share the size of 3; 3.3 is nearer 3.5.
    expect(f.made.map((m) => m.surface.canvas.width)).toEqual([6, 8, 10]);
    expect(paints()).toBe(3);
    sprites.use("1, 2, 3", stops);
    sprites.draw(rec.ctx, 10, 10, 3, 0.5);
    expect(paints()).toBe(3);
    sprites.use("4, 5, 6", stops);
    sprites.draw(rec.ctx, 10, 10, 3, 0.5);
    expect(paints()).toBe(4);
    expect(f.made).toHaveLength(3);
    const last = f.made[0].rec.named("fill").at(-1)?.fillStyle as RecordedGradient;
    expect(last.stops).toEqual([
      [0, "rgba(4, 5, 6, 0.8)"],
      [1, "rgba(4, 5, 6, 0)"],
    ]);
    // Each copy sits at whole pixels with its centre on the glow's, at the
    // glow's alpha (clamped as a canvas would).
    sprites.draw(rec.ctx, 20.4, 30.6, 3, 7);
    const copy = rec.named("drawImage").at(-1);
    expect(copy?.args.slice(1)).toEqual([17, 28]);
    expect(copy?.globalAlpha).toBe(1);
  });

  it("leaves glows beyond its largest size, and every glow without a canvas, to the caller", () => {
    const f = spriteFactory();
    const sprites = new GlowSprites(2, 8, f.create);
    sprites.use("1, 2, 3", [[0, 1]]);
    const rec = recordingContext();
    expect(sprites.draw(rec.ctx, 0, 0, 8.1, 1)).toBe(false);
    expect(sprites.draw(rec.ctx, 0, 0, NaN, 1)).toBe(false);
    expect(f.made).toHaveLength(0);

    let asked = 0;
    const none = new GlowSprites(2, 8, () => {
      asked += 1;
      return null;
    });
    none.use("1, 2, 3", [[0, 1]]);
    expect(none.draw(rec.ctx, 0, 0, 2, 1)).toBe(false);
    expect(none.draw(rec.ctx, 0, 0, 3, 1)).toBe(false);
    expect(asked).toBe(1);
    expect(rec.calls).toHaveLength(0);

    // Under a rotation the trail draws gradients, as without sprites.
    const rotated = recordingContext();
    rotated.ctx.setTransform(0, 1, -1, 0, 0, 0);
    renderTrail(
      rotated.ctx,
      trail(5),
      config({ renderMode: "glowing-orbs" }),
      "1, 2, 3",
      1,
      0,
      sprites,
    );
    expect(rotated.named("drawImage")).toHaveLength(0);
    expect(rotated.named("fill")).toHaveLength(4);
  });

  it.each<[DOMMatrix2DInit, number]>([
    [{ a: 2, b: 0, c: 0, d: 2, e: 5, f: 5 }, 2],
    [{ a: 2, b: 0, c: 0, d: 1, e: 0, f: 0 }, 0],
    [{ a: 1, b: 0.1, c: 0, d: 1, e: 0, f: 0 }, 0],
    [{ a: -1, b: 0, c: 0, d: -1, e: 0, f: 0 }, 0],
  ])("finds the uniform scale of %o: %f", (m, scale) => {
    expect(uniformScale(m)).toBe(scale);
  });
});
