// One trail's simulation on the overlay: the orb's motion on top of the shared
// physics step, the particle cloud around it, and the pools that recycle
// particle records so the steady state allocates nothing.

import { lengthOrEpsilon, OVERLAY_PROFILE, stepTrailPhysics, type RandomSource } from "./physics";
import type { GlobalConfig, TrailConfig } from "./settings";

export interface TrailPoint {
  x: number;
  y: number;
  speed: number;
}

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  maxLife: number;
  size: number;
}

export interface BurstParticle extends Particle {
  color: string;
}

export interface EchoPoint {
  x: number;
  y: number;
}

export interface Echo {
  points: EchoPoint[];
  age: number;
  maxAge: number;
}

export interface Afterimage {
  points: EchoPoint[];
  age: number;
}

export interface TrailState {
  orbX: number;
  orbY: number;
  orbVx: number;
  orbVy: number;
  initialized: boolean;
  trail: TrailPoint[];
  particles: Particle[];
  idlePhase: number;
  echoes: Echo[];
  lastEchoTime: number;
  afterimages: Afterimage[];
  lastAfterimageTime: number;
  lastBurstTime: number;
}

export function createTrailState(): TrailState {
  return {
    orbX: 0,
    orbY: 0,
    orbVx: 0,
    orbVy: 0,
    initialized: false,
    trail: [],
    particles: [],
    idlePhase: 0,
    echoes: [],
    lastEchoTime: 0,
    afterimages: [],
    lastAfterimageTime: 0,
    lastBurstTime: 0,
  };
}

export const PARTICLE_POOL_LIMIT = 200;
export const BURST_POOL_LIMIT = 300;

// Keeps released records for reuse, up to a limit; the most recently released
// record is handed out first.
export class RecordPool<T extends { life: number }> {
  private readonly free: T[] = [];

  constructor(
    readonly limit: number,
    private readonly create: () => T,
  ) {}

  get size(): number {
    return this.free.length;
  }

  acquire(): T {
    const record = this.free.pop() ?? this.create();
    record.life = 1;
    return record;
  }

  release(record: T): void {
    if (this.free.length < this.limit) this.free.push(record);
  }
}

export class ParticlePool extends RecordPool<Particle> {
  constructor() {
    super(PARTICLE_POOL_LIMIT, () => ({
      x: 0,
      y: 0,
      vx: 0,
      vy: 0,
      life: 1,
      maxLife: 1,
      size: 1,
    }));
  }
}

export class BurstPool extends RecordPool<BurstParticle> {
  constructor() {
    super(BURST_POOL_LIMIT, () => ({
      x: 0,
      y: 0,
      vx: 0,
      vy: 0,
      life: 1,
      maxLife: 1,
      size: 1,
      color: "#ffffff",
    }));
  }
}

export const SPEED_CAP = 3000;
const REPULSION_RANGE = 120;
const CROSS_TRAIL_PULL = 15;
const IDLE_PULL = 2;

// What the orb step reads from the page besides its own slot: the cursor, the
// activity flags, the other slots' states and the gravity wells.
export interface OrbEnvironment {
  cursorX: number;
  cursorY: number;
  prevCursorX: number;
  prevCursorY: number;
  cursorStep: number;
  idle: boolean;
  reducedMotion: boolean;
  global: Pick<GlobalConfig, "globalWindX" | "globalWindY">;
  // Trail states indexed by slot.
  states: readonly TrailState[];
  applyGravityWells(state: TrailState, config: TrailConfig, dt: number): void;
  random?: RandomSource;
}

export function idleTarget(
  pattern: string,
  cx: number,
  cy: number,
  c: number,
  u: number,
): { x: number; y: number } {
  switch (pattern) {
    case "figure8":
      return { x: cx + Math.sin(u) * c, y: cy + Math.sin(2 * u) * c * 0.5 };
    case "spiral": {
      const s = 0.5 + 0.5 * Math.sin(0.3 * u);
      return { x: cx + Math.cos(2 * u) * c * s, y: cy + Math.sin(2 * u) * c * s };
    }
    case "bounce":
      return {
        x: cx + Math.cos(u) * c * (1 + 0.2 * Math.sin(3 * u)),
        y: cy + Math.sin(1.3 * u) * c * (1 + 0.2 * Math.cos(2.7 * u)),
      };
    default:
      return { x: cx + Math.cos(u) * c, y: cy + Math.sin(u) * c };
  }
}

// One frame of the orb of `slot`: the leash step, then the overlay's own forces
// (added after damping, so they act undamped in their frame), the speed cap and
// the integration.
export function updateOrb(
  state: TrailState,
  config: TrailConfig,
  dt: number,
  slot: number,
  activeSlots: readonly number[],
  env: OrbEnvironment,
): void {
  stepTrailPhysics(
    state,
    config,
    env.cursorX,
    env.cursorY,
    dt,
    OVERLAY_PROFILE,
    env.reducedMotion ? 0 : undefined,
    env.random,
  );

  state.orbVx += env.global.globalWindX * dt;
  state.orbVy += env.global.globalWindY * dt;

  if (config.mouseVelocityInfluence && env.cursorStep > 0 && !env.idle) {
    const push = Math.min(env.cursorStep / 200, 1) * 40 * dt;
    const mx = env.cursorX - env.prevCursorX;
    const my = env.cursorY - env.prevCursorY;
    const len = lengthOrEpsilon(mx, my);
    state.orbVx += (mx / len) * push;
    state.orbVy += (my / len) * push;
  }

  if (config.idleTimeout > 0 && env.idle) {
    const radius = 0.6 * config.leashLength;
    state.idlePhase += config.idleOrbitSpeed * dt;
    const offset = (slot * 2 * Math.PI) / activeSlots.length;
    const target = idleTarget(
      config.idlePattern,
      env.cursorX,
      env.cursorY,
      radius,
      state.idlePhase + offset,
    );
    state.orbVx += (target.x - state.orbX) * IDLE_PULL * dt;
    state.orbVy += (target.y - state.orbY) * IDLE_PULL * dt;
  }

  const linked = activeSlots.length > 1;

  if (config.magneticRepulsion > 0 && linked) {
    const strength = config.magneticRepulsion * 200;
    for (const other of activeSlots) {
      if (other === slot) continue;
      const o = env.states[other];
      const dx = state.orbX - o.orbX;
      const dy = state.orbY - o.orbY;
      const dist = lengthOrEpsilon(dx, dy);
      if (dist < REPULSION_RANGE) {
        const push = (1 - dist / REPULSION_RANGE) * strength * dt;
        state.orbVx += (dx / dist) * push;
        state.orbVy += (dy / dist) * push;
      }
    }
  }

  if (config.crossTrailSync && linked) {
    for (const other of activeSlots) {
      if (other === slot) continue;
      const o = env.states[other];
      const dx = o.orbX - state.orbX;
      const dy = o.orbY - state.orbY;
      const dist = lengthOrEpsilon(dx, dy);
      state.orbVx += (dx / dist) * CROSS_TRAIL_PULL * dt;
      state.orbVy += (dy / dist) * CROSS_TRAIL_PULL * dt;
    }
  }

  env.applyGravityWells(state, config, dt);

  capSpeed(state);

  state.orbX += state.orbVx * dt;
  state.orbY += state.orbVy * dt;
}

// Scales the velocity down to the speed cap. A force beyond the number range
// (a stored stiffness of 1e308, say) leaves an infinite or NaN component; left
// alone it would make the orb NaN for good, so an infinite component keeps its
// sign at the cap and a NaN one, which has no direction, becomes 0.
export function capSpeed(state: Pick<TrailState, "orbVx" | "orbVy">): void {
  let vx = state.orbVx;
  let vy = state.orbVy;
  if (!Number.isFinite(vx) || !Number.isFinite(vy)) {
    vx = vx === Infinity ? 1 : vx === -Infinity ? -1 : 0;
    vy = vy === Infinity ? 1 : vy === -Infinity ? -1 : 0;
    const len = Math.hypot(vx, vy);
    state.orbVx = len > 0 ? (vx / len) * SPEED_CAP : 0;
    state.orbVy = len > 0 ? (vy / len) * SPEED_CAP : 0;
    return;
  }
  const speed = Math.hypot(vx, vy);
  if (speed > SPEED_CAP) {
    const k = SPEED_CAP / speed;
    state.orbVx = vx * k;
    state.orbVy = vy * k;
  }
}

export type ParticleConfig = Pick<
  TrailConfig,
  "sizeMin" | "sizeMax" | "sizeCurve" | "particleVariance" | "orbRadius"
>;

// A new particle's size: a base between the smallest and the largest size,
// shaped by the size curve and spread by the variance. Takes three numbers
// from `random`.
export function particleSize(
  config: Pick<TrailConfig, "sizeMin" | "sizeMax" | "sizeCurve" | "particleVariance">,
  random: RandomSource,
): number {
  const base = config.sizeMin + random() * (config.sizeMax - config.sizeMin);
  const shape =
    config.sizeCurve > 0.5
      ? Math.pow(1 - random(), (config.sizeCurve - 0.5) * 4 + 1)
      : 1 - random() * config.sizeCurve * 0.5;
  const variance = config.particleVariance;
  return base * (1 - variance * 0.5 + random() * variance) * (0.3 + 0.7 * shape);
}

// Tops the cloud up to `target` particles (the caller's effective count) and
// advances every particle one frame; dead ones go back to the pool.
export function updateParticles(
  state: TrailState,
  config: ParticleConfig,
  dt: number,
  target: number,
  pool: RecordPool<Particle>,
  random: RandomSource = Math.random,
): void {
  const particles = state.particles;
  while (particles.length < target) {
    const size = particleSize(config, random);
    const angle = random() * 2 * Math.PI;
    const speed = 10 + random() * 40;
    const p = pool.acquire();
    p.x = state.orbX + (random() - 0.5) * config.orbRadius;
    p.y = state.orbY + (random() - 0.5) * config.orbRadius;
    p.vx = Math.cos(angle) * speed;
    p.vy = Math.sin(angle) * speed;
    p.maxLife = 0.5 + random() * 1.5;
    p.size = size;
    particles.push(p);
  }

  for (let i = particles.length - 1; i >= 0; i--) {
    const p = particles[i];
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.vx *= 0.96;
    p.vy *= 0.96;
    p.vy += 20 * dt;
    p.life -= dt / p.maxLife;
    if (p.life <= 0) {
      pool.release(p);
      particles.splice(i, 1);
    }
  }
}
