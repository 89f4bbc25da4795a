import { describe, expect, it } from "vitest";
import { DEFAULT_TRAIL, type TrailConfig } from "./settings";
import {
  cometLength,
  orbRadiusAt,
  renderAnchor,
  renderOrb,
  renderParticles,
  renderTether,
  renderTrail,
  segmentFade,
  segmentWidth,
  speedRing,
  type DrawState,
} from "./draw";
import { recordingContext, type RecordedGradient } from "./test-canvas";

const config = (over: Partial<TrailConfig> = {}): TrailConfig => ({ ...DEFAULT_TRAIL, ...over });

function state(points: number, over: Partial<DrawState> = {}): DrawState {
  return {
    trail: Array.from({ length: points }, (_, i) => ({ x: 10 * i, y: 0, speed: 0 })),
    particles: [],
    orbX: 50,
    orbY: 60,
    orbVx: 0,
    orbVy: 0,
    ...over,
  };
}

describe("segment weights", () => {
  it.each([
    [23 / 24, 0.5, 0.75 * (23 / 24)],
    [23 / 24, 0.51, Math.pow(23 / 24, 1.04)],
    [0.5, 1, 0.125],
    [0.5, 0, 0.5],
  ])("fraction %f at curve %f fades to %f", (f, c, d) => {
    expect(segmentFade(f, c)).toBeCloseTo(d, 12);
  });

  it.each([
    [0.01, 4, false, 0, 0.5],
    [1, 4, false, 1000, 1.4],
    [1, 4, true, 400, 4 * 1.25],
    [1, 4, true, 200, 4 * (0.35 + 0.45)],
  ])("fade %f, width %f, velocity %s at %f px/s gives %f", (d, w, vt, speed, expected) => {
    expect(segmentWidth(d, w, vt, speed)).toBeCloseTo(expected, 12);
  });

  it("draws n - 1 segments, none for one point, and unknown modes as lines", () => {
    const rec = recordingContext();
    renderTrail(rec.ctx, state(1), config({ renderMode: "lines" }), "1, 2, 3", 1, 0);
    expect(rec.calls).toHaveLength(0);
    renderTrail(
      rec.ctx,
      state(2),
      config({ renderMode: "lines", trailWidth: 10 }),
      "1, 2, 3",
      1,
      0,
    );
    const lines = rec.named("stroke");
    expect(lines).toHaveLength(1);
    // f = 1/2, d = 0.375 at the default curve, A = 0.375.
    expect(lines[0].strokeStyle).toBe("rgba(1, 2, 3, 0.3)");
    expect(lines[0].lineWidth).toBeCloseTo(0.375 * 10 * 0.35);
    const other = recordingContext();
    renderTrail(
      other.ctx,
      state(2),
      config({ renderMode: "Lines", trailWidth: 10 }),
      "1, 2, 3",
      1,
      0,
    );
    expect(other.calls.map((c) => [c.name, c.strokeStyle, c.lineWidth])).toEqual(
      rec.calls.map((c) => [c.name, c.strokeStyle, c.lineWidth]),
    );
  });
});

describe("orb", () => {
  it.each([
    [0, null],
    [50, null],
    [51, { radius: 10 * (1 + 51 / 500), alpha: 0.15 * (51 / 300) }],
    [250, { radius: 15, alpha: 0.125 }],
    [1000, { radius: 15, alpha: 0.15 }],
  ])("speed %f gives the ring %j", (speed, ring) => {
    const r = speedRing(10, speed);
    if (ring === null) expect(r).toBeNull();
    else {
      expect(r?.radius).toBeCloseTo(ring.radius, 12);
      expect(r?.alpha).toBeCloseTo(ring.alpha, 12);
    }
  });

  it("caps the comet tail at 80 px and doubles the orb with master scale 2", () => {
    expect([0, 100, 500].map(cometLength)).toEqual([0, 30, 80]);
    expect(orbRadiusAt(config(), 2, 0)).toBe(28);
    const breathing = config({ breathing: true, breathSpeed: 1, breathDepth: 0.5 });
    expect(orbRadiusAt(breathing, 1, 250)).toBeCloseTo(21);

    const rec = recordingContext();
    const s = state(0, { orbVx: 300, orbVy: 0 });
    renderOrb(rec.ctx, s, config({ cometMode: true }), "0, 0, 0", 2, 1, 300, 0);
    const [glow, body, tail] = rec.gradients;
    expect(glow.args).toEqual([50, 60, 0, 50, 60, 28 * 2.9]);
    expect(body.args).toEqual([50 - 5.6, 60 - 5.6, 0, 50, 60, 28]);
    expect(tail.args).toEqual([50, 60, -30, 60]);
  });

  it("draws tether and anchor whatever the opacity, leaving the dash empty", () => {
    const rec = recordingContext();
    renderTether(rec.ctx, 0, 0, state(0), "9, 9, 9");
    renderAnchor(rec.ctx, 5, 5, "9, 9, 9");
    expect(rec.named("setLineDash").map((c) => c.args[0])).toEqual([[4, 6], []]);
    expect(rec.named("stroke").map((c) => c.strokeStyle)).toEqual([
      "rgba(9, 9, 9, 0.25)",
      "rgba(9, 9, 9, 0.55)",
    ]);
  });
});

// What a drawing left on the canvas, whatever calls made it: each fill or
// stroke as its shape in canvas coordinates, with its colour stops' alphas
// multiplied by the global alpha. Gradients are given in canvas coordinates too.
interface Mark {
  op: string;
  shape: (string | number)[];
  width?: number;
  colour: string;
  stops: [number, number][];
  gradient?: number[];
}

const round = (v: number) => Math.round(v * 1e4) / 1e4;

function parseRgba(text: string): { colour: string; alpha: number } {
  const m = /^rgba\((\d+), (\d+), (\d+), ([\d.e-]+)\)$/.exec(text);
  if (!m) throw new Error(`not an rgba text: ${text}`);
  return { colour: `${m[1]}, ${m[2]}, ${m[3]}`, alpha: Number(m[4]) };
}

function marks(rec: ReturnType<typeof recordingContext>): Mark[] {
  const out: Mark[] = [];
  let shape: (string | number)[] = [];
  for (const c of rec.calls) {
    const [a, b, cc, d, e, f] = c.transform;
    const at = (x: number, y: number) => [round(a * x + cc * y + e), round(b * x + d * y + f)];
    const scale = Math.sqrt(Math.abs(a * d - b * cc));
    const n = c.args as number[];
    switch (c.name) {
      case "beginPath":
        shape = [];
        break;
      case "moveTo":
      case "lineTo":
        shape.push(c.name === "moveTo" ? "M" : "L", ...at(n[0], n[1]));
        break;
      case "arc":
        shape.push("arc", ...at(n[0], n[1]), round(n[2] * scale));
        break;
      case "closePath":
        shape.push("Z");
        break;
      case "fill":
      case "stroke": {
        const style = c.name === "fill" ? c.fillStyle : c.strokeStyle;
        const mark: Mark = { op: c.name, shape, colour: "", stops: [] };
        if (c.name === "stroke") mark.width = round(c.lineWidth * scale);
        if (typeof style === "string") {
          const { colour, alpha } = parseRgba(style);
          mark.colour = colour;
          mark.stops = [[0, round(alpha * c.globalAlpha)]];
        } else {
          const g = style as RecordedGradient;
          const p = g.args;
          mark.gradient = [
            ...at(p[0], p[1]),
            round(p[2] * scale),
            ...at(p[3], p[4]),
            round(p[5] * scale),
          ];
          mark.colour = parseRgba(g.stops[0][1]).colour;
          mark.stops = g.stops.map(([o, s]) => [o, round(parseRgba(s).alpha * c.globalAlpha)]);
        }
        out.push(mark);
        break;
      }
    }
  }
  // The additive modes may draw their marks in any order.
  return out.sort((x, y) => JSON.stringify(x).localeCompare(JSON.stringify(y)));
}

describe("render modes", () => {
  // One segment from P (0, 0) to Q (10, 0): f = 1/2, d = 0.375 at the default
  // curve, w = 0.375 × 10 × 0.35, A = 0.375 × 0.8 (frame alpha), T = 0; the
  // normal is (0, 1).
  const d = 0.375;
  const w = d * 10 * 0.35;
  const A = d * 0.8;
  const C = "1, 2, 3";
  const W = "255, 255, 255";
  const line = (y1: number, y2: number) => ["M", 0, round(y1), "L", 10, round(y2)];
  const disc = (x: number, y: number, r: number) => ["arc", round(x), round(y), round(r)];
  const glow = (x: number, y: number, r: number): number[] => [x, y, 0, x, y, r].map(round);
  const R = w * (1 + 3 * (1 - d));
  const blink = 0.4 + 0.6 * Math.abs(Math.sin(0.7));
  const k = 0.9 * w;
  const rr = w * (1 + 2 * d);
  const [cx, cy] = [10 + Math.cos(0.5) * rr, Math.sin(0.5) * rr];
  const s = (v: number) => round(v);

  it.each<[string, Mark[]]>([
    ["dots", [{ op: "fill", shape: disc(10, 0, 0.8 * w), colour: C, stops: [[0, s(0.8 * A)]] }]],
    [
      "lines",
      [{ op: "stroke", shape: line(0, 0), width: s(w), colour: C, stops: [[0, s(0.8 * A)]] }],
    ],
    [
      "ribbon",
      [
        {
          op: "fill",
          shape: [
            "M",
            0,
            s(1.5 * w),
            "L",
            10,
            s(1.5 * w),
            "L",
            10,
            s(-1.5 * w),
            "L",
            0,
            s(-1.5 * w),
            "Z",
          ],
          colour: C,
          stops: [[0, s(0.6 * A)]],
        },
      ],
    ],
    [
      "energy-streams",
      [
        {
          op: "stroke",
          shape: line(Math.sin(0.3) * 3 * d, Math.sin(0.3) * 3 * d),
          width: s(w),
          colour: C,
          stops: [[0, s(0.7 * A)]],
        },
      ],
    ],
    [
      "glowing-orbs",
      [
        {
          op: "fill",
          shape: disc(10, 0, 1.2 * w),
          colour: C,
          stops: [
            [0, s(0.9 * A)],
            [0.4, s(0.4 * A)],
            [1, 0],
          ],
          gradient: glow(10, 0, 1.2 * w),
        },
      ],
    ],
    [
      "plasma-bolt",
      [
        {
          op: "stroke",
          shape: line(Math.sin(1.7) * 4 * d, Math.sin(1.7) * 4 * d),
          width: s(2.5 * w),
          colour: C,
          stops: [[0, s(0.5 * A)]],
        },
        {
          op: "stroke",
          shape: line(Math.cos(2.3) * 3 * d, Math.cos(2.3) * 3 * d),
          width: s(0.8 * w),
          colour: W,
          stops: [[0, s(0.6 * A)]],
        },
      ],
    ],
    [
      "shockwave",
      [
        {
          op: "stroke",
          shape: disc(10, 0, R),
          width: s(Math.max(0.5, 0.6 * w)),
          colour: C,
          stops: [[0, s(0.5 * A)]],
        },
        {
          op: "fill",
          shape: disc(10, 0, 0.8 * R),
          colour: C,
          stops: [
            [0, s(0.3 * 0.5 * A)],
            [1, 0],
          ],
          gradient: glow(10, 0, 0.8 * R),
        },
      ],
    ],
    [
      "fireflies",
      [
        {
          op: "fill",
          shape: disc(10, 0, 2 * k),
          colour: C,
          stops: [
            [0, s(A * blink * 0.8)],
            [0.3, s(0.5 * A * blink * 0.8)],
            [1, 0],
          ],
          gradient: glow(10, 0, 2 * k),
        },
        {
          op: "fill",
          shape: disc(10, 0, 0.4 * k),
          colour: W,
          stops: [[0, s(0.6 * A * blink * 0.8)]],
        },
      ],
    ],
    [
      "spiral",
      [
        {
          op: "fill",
          shape: disc(cx, cy, w),
          colour: C,
          stops: [
            [0, s(0.8 * A)],
            [1, 0],
          ],
          gradient: glow(cx, cy, w),
        },
        {
          op: "stroke",
          shape: ["M", 0, 0, "L", s(cx), s(cy)],
          width: 0.5,
          colour: C,
          stops: [[0, s(0.3 * A)]],
        },
      ],
    ],
  ])("%s draws its segment's geometry at its alpha", (mode, expected) => {
    const rec = recordingContext();
    renderTrail(rec.ctx, state(2), config({ renderMode: mode, trailWidth: 10 }), C, 0.8, 0);
    expect(marks(rec)).toEqual(
      [...expected].sort((x, y) => JSON.stringify(x).localeCompare(JSON.stringify(y))),
    );
    // Whatever a mode sets while drawing, it leaves no transform or alpha behind.
    expect(rec.transform()).toEqual([1, 0, 0, 1, 0, 0]);
    expect(rec.ctx.globalAlpha).toBe(1);
  });

  it("draws particles at life × opacity × frame alpha × 0.6 and the orb's glow and body stops", () => {
    const rec = recordingContext();
    const particles = [{ x: 5, y: 6, life: 0.5, size: 4 }];
    const c = config({ opacity: 0.5, glowIntensity: 0.3, bloomStrength: 0.2, orbRadius: 10 });
    renderParticles(rec.ctx, state(0, { particles }), c, C, 0.8);
    expect(marks(rec)).toEqual([
      { op: "fill", shape: disc(5, 6, 2), colour: C, stops: [[0, s(0.5 * 0.5 * 0.8 * 0.6)]] },
    ]);

    const orb = recordingContext();
    renderOrb(orb.ctx, state(0), c, C, 1, 0.8, 0, 0);
    const a = 0.5 * 0.8;
    const G = 10 * (2.5 + 0.4);
    expect(marks(orb)).toEqual(
      [
        {
          op: "fill",
          shape: disc(50, 60, G),
          colour: C,
          stops: [
            [0, s(0.3 * 0.8 * a)],
            [1, 0],
          ],
          gradient: glow(50, 60, G),
        },
        {
          op: "fill",
          shape: disc(50, 60, 10),
          colour: W,
          stops: [
            [0, s(0.9 * a)],
            [0.18, s(0.95 * a)],
            [1, s(0.18 * a)],
          ],
          gradient: [48, 58, 0, 50, 60, 10],
        },
      ].sort((x, y) => JSON.stringify(x).localeCompare(JSON.stringify(y))),
    );
    // The body's stops after the first are in the trail's colour.
    expect(orb.gradients[1].stops.map(([, t]) => parseRgba(t).colour)).toEqual([W, C, C]);
  });
});
