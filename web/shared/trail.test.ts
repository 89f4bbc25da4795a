import { describe, expect, it } from "vitest";
import { DEFAULT_TRAIL, type TrailConfig } from "./settings";
import {
  BurstPool,
  createTrailState,
  idleTarget,
  ParticlePool,
  SPEED_CAP,
  updateOrb,
  updateParticles,
  type OrbEnvironment,
  type TrailState,
} from "./trail";

// No losses and no leash forces, so only the overlay's own forces act.
const inert: TrailConfig = {
  ...DEFAULT_TRAIL,
  stiffness: 0,
  damping: 0,
  friction: 0,
  velocityDecay: 0,
  inertia: 1,
};

function orb(x: number, y: number, vx = 0, vy = 0): TrailState {
  return { ...createTrailState(), orbX: x, orbY: y, orbVx: vx, orbVy: vy, initialized: true };
}

function env(states: TrailState[], extra: Partial<OrbEnvironment> = {}): OrbEnvironment {
  return {
    cursorX: 0,
    cursorY: 0,
    prevCursorX: 0,
    prevCursorY: 0,
    cursorStep: 0,
    idle: false,
    reducedMotion: false,
    global: { globalWindX: 0, globalWindY: 0 },
    states,
    applyGravityWells: () => {},
    random: () => 0.5,
    ...extra,
  };
}

describe("updateOrb", () => {
  it("caps the speed at 3000 px/s and integrates the capped velocity", () => {
    const s = orb(0, 0, 30000, 40000);
    updateOrb(s, inert, 0.01, 0, [0], env([s]));
    expect(Math.hypot(s.orbVx, s.orbVy)).toBeCloseTo(SPEED_CAP, 9);
    expect(s.orbX).toBeCloseTo(18, 9);
    expect(s.orbY).toBeCloseTo(24, 9);
  });

  it("never jitters with reduced motion", () => {
    const s = orb(70, 0);
    const config = { ...DEFAULT_TRAIL, turbulence: 1 };
    updateOrb(s, config, 0.016, 0, [0], env([s], { reducedMotion: true, random: Math.random }));
    expect([s.orbVx, s.orbVy, s.orbX, s.orbY]).toEqual([0, 0, 70, 0]);
  });

  it("adds global wind after damping, undamped", () => {
    const s = orb(70, 0);
    const config = { ...DEFAULT_TRAIL, damping: 30 };
    updateOrb(s, config, 0.1, 0, [0], env([s], { global: { globalWindX: 50, globalWindY: -20 } }));
    expect(s.orbVx).toBeCloseTo(5, 9);
    expect(s.orbVy).toBeCloseTo(-2, 9);
  });

  it.each([
    ["pushes along the cursor's movement", 100, false, true, [20, 0]],
    ["caps the push at a step of 200 px", 400, false, true, [40, 0]],
    ["does nothing while idle", 100, true, true, [0, 0]],
    ["does nothing when switched off", 100, false, false, [0, 0]],
    ["does nothing when the cursor rests", 0, false, true, [0, 0]],
  ])("mouse pull %s", (_label, cursorStep, idle, on, expected) => {
    const s = orb(500, 500);
    const config = { ...inert, mouseVelocityInfluence: on };
    updateOrb(s, config, 1, 0, [0], env([s], { cursorX: 10, prevCursorX: 0, cursorStep, idle }));
    expect(s.orbVx).toBeCloseTo(expected[0], 9);
    expect(s.orbVy).toBeCloseTo(expected[1], 9);
  });

  it("steers three idle orbits 120° apart at 0.6 × the leash", () => {
    const config = { ...inert, idleTimeout: 5, idleOrbitSpeed: 0.5, leashLength: 100 };
    const states = [orb(0, 0), orb(0, 0), orb(0, 0)];
    const e = env(states, { idle: true, cursorX: 0, cursorY: 0 });
    const dt = 0.01;
    states.forEach((s, slot) => updateOrb(s, config, dt, slot, [0, 1, 2], e));
    // From the cursor, velocity = target × 2 × dt, so the targets can be read back.
    const angles = states.map((s) => Math.atan2(s.orbVy, s.orbVx));
    const radii = states.map((s) => Math.hypot(s.orbVx, s.orbVy) / (2 * dt));
    radii.forEach((r) => expect(r).toBeCloseTo(60, 9));
    const step = (2 * Math.PI) / 3;
    expect(angles[1] - angles[0]).toBeCloseTo(step, 9);
    expect(angles[2] - angles[0] + 2 * Math.PI).toBeCloseTo(2 * step, 9);
    expect(states[0].idlePhase).toBeCloseTo(0.005, 12);
  });

  it("gives slots 0 and 2 of two active slots the same idle angle", () => {
    const config = { ...inert, idleTimeout: 5 };
    const states = [orb(0, 0), orb(0, 0), orb(0, 0)];
    const e = env(states, { idle: true });
    updateOrb(states[0], config, 0.01, 0, [0, 2], e);
    updateOrb(states[2], config, 0.01, 2, [0, 2], e);
    expect(states[2].orbVx).toBeCloseTo(states[0].orbVx, 9);
    expect(states[2].orbVy).toBeCloseTo(states[0].orbVy, 9);
  });

  it("leaves the idle phase alone when not idle or when idling is off", () => {
    const s = orb(0, 0);
    updateOrb(s, { ...inert, idleTimeout: 5 }, 0.1, 0, [0], env([s], { idle: false }));
    updateOrb(s, { ...inert, idleTimeout: 0 }, 0.1, 0, [0], env([s], { idle: true }));
    expect(s.idlePhase).toBe(0);
  });

  it.each([
    ["figure8", Math.PI / 2, [10, 0]],
    ["spiral", Math.PI / 4, [0, 10 * (0.5 + 0.5 * Math.sin(0.3 * (Math.PI / 4)))]],
    [
      "bounce",
      Math.PI / 6,
      [
        12 * Math.cos(Math.PI / 6),
        10 * Math.sin(1.3 * (Math.PI / 6)) * (1 + 0.2 * Math.cos(0.45 * Math.PI)),
      ],
    ],
    ["orbit", Math.PI, [-10, 0]],
    ["unknown", 0, [10, 0]],
  ])("idle pattern %s at phase %d", (pattern, u, [x, y]) => {
    const target = idleTarget(pattern, 0, 0, 10, u);
    expect(target.x).toBeCloseTo(x, 9);
    expect(target.y).toBeCloseTo(y, 9);
  });

  it.each([
    [1, 119 / 120],
    [60, 0.5],
    [119, 1 / 120],
    [120, 0],
    [200, 0],
  ])("repulsion at %d px pushes with a fraction %d of the contact push", (distance, fraction) => {
    const states = [orb(0, 0), orb(-distance, 0)];
    const config = { ...inert, magneticRepulsion: 0.5 };
    updateOrb(states[0], config, 0.1, 0, [0, 1], env(states));
    expect(states[0].orbVx).toBeCloseTo(fraction * 100 * 0.1, 9);
  });

  it("does not repel or attract with only one active slot", () => {
    const states = [orb(0, 0), orb(10, 0)];
    const config = { ...inert, magneticRepulsion: 1, crossTrailSync: true };
    updateOrb(states[0], config, 0.1, 0, [0], env(states));
    expect(states[0].orbVx).toBe(0);
  });

  it("pulls towards every other active orb with the same force at any distance", () => {
    const states = [orb(0, 0), orb(1000, 0), orb(0, 5)];
    updateOrb(states[0], { ...inert, crossTrailSync: true }, 0.1, 0, [0, 1, 2], env(states));
    expect(states[0].orbVx).toBeCloseTo(1.5, 9);
    expect(states[0].orbVy).toBeCloseTo(1.5, 9);
  });

  it("applies the gravity wells before the speed cap", () => {
    const s = orb(0, 0);
    const e = env([s], {
      applyGravityWells: (state) => {
        state.orbVx += 10000;
      },
    });
    updateOrb(s, inert, 0.01, 0, [0], e);
    expect(s.orbVx).toBe(SPEED_CAP);
  });
});

// Random numbers from a fixed list, so particle births can be checked exactly.
function sequence(values: number[]): () => number {
  let i = 0;
  return () => values[i++ % values.length];
}

describe("updateParticles", () => {
  const config = { ...DEFAULT_TRAIL, sizeMin: 2, sizeMax: 10, particleVariance: 0, sizeCurve: 0 };

  it("draws each new particle's numbers in a fixed order", () => {
    const s = orb(100, 200);
    const pool = new ParticlePool();
    // base, shape, size, angle, speed, x, y, maxLife
    updateParticles(s, config, 0, 1, pool, sequence([0.5, 0.9, 0.1, 0.25, 0.5, 0.75, 0, 1 / 3]));
    const [p] = s.particles;
    expect(p.size).toBeCloseTo(6, 9); // base 6, no variance, curve 0 gives shape 1
    expect(p.vx).toBeCloseTo(0, 9);
    expect(p.vy).toBeCloseTo(30 * 0.96, 9); // angle π/2, speed 30, one frame of drag
    expect(p.x).toBeCloseTo(100 + 0.25 * 14, 9);
    expect(p.y).toBeCloseTo(200 - 0.5 * 14, 9);
    expect(p.maxLife).toBeCloseTo(1, 9);
    expect(p.life).toBe(1);
  });

  it.each([
    [0, 0.9, 1],
    [0.5, 0.5, 0.3 + 0.7 * 0.875],
    [1, 0.5, 0.3 + 0.7 * 0.125],
    [1, 0.9, 0.3 + 0.7 * 0.001],
  ])("size curve %d with r %d scales the size by %d", (sizeCurve, r, factor) => {
    const s = orb(0, 0);
    const draws = [0, r, 0.5, 0, 0, 0, 0, 0];
    updateParticles(s, { ...config, sizeCurve }, 0, 1, new ParticlePool(), sequence(draws));
    expect(s.particles[0].size).toBeCloseTo(2 * factor, 9);
  });

  it("drags particles once per frame, even a frame of zero length", () => {
    const s = orb(0, 0);
    updateParticles(s, config, 0, 1, new ParticlePool());
    const p = s.particles[0];
    Object.assign(p, { vx: 10, vy: 0 });
    updateParticles(s, config, 0, 1, new ParticlePool());
    expect([p.vx, p.vy]).toEqual([9.6, 0]);
  });

  it("tops up to the target and moves, drags, drops and ages each particle", () => {
    const s = orb(0, 0);
    const pool = new ParticlePool();
    updateParticles(s, config, 0, 5, pool, Math.random);
    expect(s.particles).toHaveLength(5);
    const p = s.particles[0];
    Object.assign(p, { x: 0, y: 0, vx: 100, vy: 0, maxLife: 2, life: 1 });
    updateParticles(s, config, 0.1, 5, pool, Math.random);
    expect([p.x, p.y]).toEqual([10, 0]);
    expect(p.vx).toBeCloseTo(96, 9);
    expect(p.vy).toBeCloseTo(2, 9);
    expect(p.life).toBeCloseTo(0.95, 9);
  });

  it("lets particles live out their life without replacement when the count drops", () => {
    const s = orb(0, 0);
    const pool = new ParticlePool();
    updateParticles(s, config, 0, 10, pool);
    updateParticles(s, config, 0.1, 0, pool);
    expect(s.particles).toHaveLength(10);
    for (let i = 0; i < 25; i++) updateParticles(s, config, 0.1, 0, pool);
    expect(s.particles).toHaveLength(0);
    expect(pool.size).toBe(10);
  });

  it("reuses released records instead of allocating", () => {
    const s = orb(0, 0);
    const pool = new ParticlePool();
    updateParticles(s, config, 0, 3, pool);
    const first = new Set(s.particles);
    for (const p of s.particles) p.life = 0.01;
    updateParticles(s, config, 0.1, 3, pool);
    expect(s.particles).toHaveLength(0);
    updateParticles(s, config, 0, 3, pool);
    expect(s.particles.every((p) => first.has(p) && p.life === 1)).toBe(true);
  });
});

describe("pools", () => {
  it.each([
    ["particle", new ParticlePool(), 200],
    ["burst", new BurstPool(), 300],
  ])("the %s pool keeps at most %i released records", (_label, pool, limit) => {
    const records = Array.from({ length: limit + 50 }, () => pool.acquire());
    records.forEach((r) => pool.release(r));
    expect(pool.size).toBe(limit);
  });

  it("hands out the most recently released record with life 1", () => {
    const pool = new BurstPool();
    const a = pool.acquire();
    const b = pool.acquire();
    expect(b).toEqual({ x: 0, y: 0, vx: 0, vy: 0, life: 1, maxLife: 1, size: 1, color: "#ffffff" });
    a.life = 0;
    b.life = -0.2;
    pool.release(a);
    pool.release(b);
    expect(pool.acquire()).toBe(b);
    expect(b.life).toBe(1);
    expect(pool.acquire()).toBe(a);
  });

  it("starts a trail state uninitialised at the origin", () => {
    expect(createTrailState()).toMatchObject({
      orbX: 0,
      orbY: 0,
      orbVx: 0,
      orbVy: 0,
      initialized: false,
      trail: [],
      particles: [],
      idlePhase: 0,
    });
  });
});
