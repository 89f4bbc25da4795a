import { describe, expect, it } from "vitest";
import { DEFAULT_TRAIL, type TrailConfig } from "./settings";
import {
  cometLength,
  orbRadiusAt,
  renderAnchor,
  renderOrb,
  renderTether,
  renderTrail,
  segmentFade,
  segmentWidth,
  speedRing,
  type DrawState,
} from "./draw";
import { recordingContext } from "./test-canvas";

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
