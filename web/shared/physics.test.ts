import { describe, expect, it } from "vitest";
import {
  OVERLAY_PROFILE,
  PREVIEW_PROFILE,
  stepTrailPhysics,
  type PhysicsBody,
  type PhysicsConfig,
} from "./physics";
import { DEFAULT_TRAIL } from "./settings";

// A leash with no losses and no extra forces, so each test switches on what it checks.
const lossless: PhysicsConfig = {
  ...DEFAULT_TRAIL,
  damping: 0,
  friction: 0,
  velocityDecay: 0,
  inertia: 1,
  gravity: 0,
  windX: 0,
  windY: 0,
  turbulence: 0,
  orbitalAttraction: 0,
};

function body(orbX: number, orbY: number, orbVx = 0, orbVy = 0): PhysicsBody {
  return { orbX, orbY, orbVx, orbVy };
}

const noRandom = () => {
  throw new Error("random drawn");
};

describe("stepTrailPhysics", () => {
  it("changes only the velocity", () => {
    const s = body(100, 0, 5, 5);
    stepTrailPhysics(s, DEFAULT_TRAIL, 0, 0, 0.016);
    expect([s.orbX, s.orbY]).toEqual([100, 0]);
  });

  it.each([
    ["at the rest length", 70, 0],
    ["nearer than the rest length", 40, 1],
    ["farther than the rest length", 100, -1],
  ])("spring %s pushes with sign %d", (_label, distance, sign) => {
    const s = body(distance, 0);
    stepTrailPhysics(s, lossless, 0, 0, 0.016, OVERLAY_PROFILE, undefined, noRandom);
    expect(Math.sign(s.orbVx)).toBe(sign);
    expect(s.orbVy).toBe(0);
  });

  it("scales the spring by stretch, stiffness and tension", () => {
    const s = body(0, 170);
    stepTrailPhysics(s, { ...lossless, springTension: 1 }, 0, 0, 0.01);
    // stretch 100, stiffness 300, tension 2, dt 0.01
    expect(s.orbVy).toBeCloseTo(-600, 9);
  });

  it("gives an orb on the cursor neither spring nor orbital push", () => {
    const s = body(50, 50);
    stepTrailPhysics(s, { ...lossless, orbitalAttraction: 1 }, 50, 50, 0.016);
    expect(s.orbVx).toBe(0);
    expect(s.orbVy).toBe(0);
  });

  it.each([
    [0, 500, 1],
    [1, 150, 0.5],
    [1, 300, 0],
    [1, 1000, 0],
    [0.5, 150, 0.75],
  ])("gravity falloff %d at %d px leaves a factor %d", (gravityFalloff, dist, factor) => {
    const config = { ...lossless, gravity: 100, gravityAngle: 90, gravityFalloff };
    // The orb sits at rest length sideways, so the spring adds nothing along y.
    const spring = { ...config, leashLength: dist };
    const s = body(dist, 0);
    stepTrailPhysics(s, spring, 0, 0, 0.1);
    expect(s.orbVy).toBeCloseTo(100 * factor * 0.1, 9);
  });

  it.each([
    [90, 1],
    [270, -1],
  ])("gravity angle %d pulls along y with sign %d", (gravityAngle, sign) => {
    const s = body(70, 0);
    stepTrailPhysics(s, { ...lossless, gravity: 50, gravityAngle, gravityFalloff: 0 }, 0, 0, 0.1);
    expect(Math.sign(s.orbVy)).toBe(sign);
    expect(Math.abs(s.orbVx)).toBeLessThan(1e-9);
  });

  it("adds the wind scaled by the profile", () => {
    const config = { ...lossless, windX: 10, windY: -20 };
    const overlay = body(70, 0);
    const preview = body(28, 0);
    stepTrailPhysics(overlay, config, 0, 0, 0.5);
    stepTrailPhysics(preview, config, 0, 0, 0.5, PREVIEW_PROFILE);
    expect([overlay.orbVx, overlay.orbVy]).toEqual([5, -10]);
    expect(preview.orbVx).toBeCloseTo(1.5, 9);
    expect(preview.orbVy).toBeCloseTo(-3, 9);
  });

  it("draws two random numbers for turbulence, x first", () => {
    const draws = [0.75, 0.25];
    const s = body(70, 0);
    stepTrailPhysics(
      s,
      { ...lossless, turbulence: 0.5 },
      0,
      0,
      0.1,
      OVERLAY_PROFILE,
      undefined,
      () => draws.shift()!,
    );
    // strength 0.5 × 80 = 40
    expect(s.orbVx).toBeCloseTo(0.25 * 40 * 0.1, 9);
    expect(s.orbVy).toBeCloseTo(-0.25 * 40 * 0.1, 9);
    expect(draws).toHaveLength(0);
  });

  it("draws no random number when the override removes turbulence", () => {
    const s = body(70, 0);
    stepTrailPhysics(s, { ...lossless, turbulence: 1 }, 0, 0, 0.1, OVERLAY_PROFILE, 0, noRandom);
    expect([s.orbVx, s.orbVy]).toEqual([0, 0]);
  });

  it("pushes at right angles to the leash for orbital attraction", () => {
    const s = body(70, 0);
    stepTrailPhysics(s, { ...lossless, orbitalAttraction: 0.5 }, 0, 0, 0.1);
    expect(s.orbVx).toBeCloseTo(0, 9);
    expect(s.orbVy).toBeCloseTo(0.5 * 60 * 0.1, 9);
  });

  it.each([
    ["damping", { damping: 30 }, 0.1],
    ["friction", { friction: 1 }, 0.5],
    ["velocity decay", { velocityDecay: 1 }, 0.5],
    ["no inertia", { inertia: 0 }, 0.5],
  ])("%s large enough stops the orb in one frame", (_label, losses, dt) => {
    const s = body(70, 0, 400, -300);
    stepTrailPhysics(s, { ...lossless, ...losses }, 0, 0, dt);
    expect(Math.abs(s.orbVx)).toBe(0);
    expect(Math.abs(s.orbVy)).toBe(0);
  });

  it("multiplies the damping chain", () => {
    const s = body(70, 0, 100, 0);
    const config = { ...lossless, damping: 10, friction: 0.3, velocityDecay: 0.1, inertia: 0.5 };
    stepTrailPhysics(s, config, 0, 0, 0.01);
    expect(s.orbVx).toBeCloseTo(100 * 0.9 * 0.991 * 0.998 * 0.99, 9);
  });

  it("gives the preview a leash 0.4 times as long and a softer spring", () => {
    const overlay = body(28, 0);
    const preview = body(28, 0);
    stepTrailPhysics(overlay, lossless, 0, 0, 0.01);
    stepTrailPhysics(preview, lossless, 0, 0, 0.01, PREVIEW_PROFILE);
    expect(preview.orbVx).toBe(0);
    expect(overlay.orbVx).toBeGreaterThan(0);

    const far = [body(128, 0), body(128, 0)];
    stepTrailPhysics(far[0], lossless, 0, 0, 0.01, PREVIEW_PROFILE);
    stepTrailPhysics(far[1], { ...lossless, leashLength: 28 }, 0, 0, 0.01);
    expect(far[0].orbVx).toBeCloseTo(far[1].orbVx * 0.5, 9);
  });

  it("settles an orb at rest length after many frames of the default trail", () => {
    const s = body(200, 0);
    for (let i = 0; i < 600; i++) {
      stepTrailPhysics(s, DEFAULT_TRAIL, 0, 0, 1 / 60);
      s.orbX += s.orbVx / 60;
      s.orbY += s.orbVy / 60;
    }
    expect(Math.hypot(s.orbX, s.orbY)).toBeCloseTo(70, 3);
    expect(Math.hypot(s.orbVx, s.orbVy)).toBeLessThan(1e-3);
  });
});
