// The leash physics step shared by the overlay and the live preview: spring,
// gravity, wind, turbulence and orbital forces, then the damping chain. It only
// changes the velocity; callers add their own forces and integrate.

import type { TrailConfig } from "./settings";

export interface ForceProfile {
  leash: number;
  stiffness: number;
  gravity: number;
  wind: number;
  turbulence: number;
  orbital: number;
  damping: number;
  friction: number;
  decay: number;
  inertia: number;
}

export const OVERLAY_PROFILE: Readonly<ForceProfile> = Object.freeze({
  leash: 1,
  stiffness: 1,
  gravity: 1,
  wind: 1,
  turbulence: 80,
  orbital: 60,
  damping: 1,
  friction: 3,
  decay: 2,
  inertia: 2,
});

// The preview pane is small, so the leash is shorter and the forces softer.
export const PREVIEW_PROFILE: Readonly<ForceProfile> = Object.freeze({
  leash: 0.4,
  stiffness: 0.5,
  gravity: 0.3,
  wind: 0.3,
  turbulence: 60,
  orbital: 40,
  damping: 0.5,
  friction: 1.5,
  decay: 1,
  inertia: 1,
});

// A uniform number in [0, 1); injectable so tests can fix the jitter.
export type RandomSource = () => number;

export interface PhysicsBody {
  orbX: number;
  orbY: number;
  orbVx: number;
  orbVy: number;
}

export type PhysicsConfig = Pick<
  TrailConfig,
  | "leashLength"
  | "stiffness"
  | "springTension"
  | "damping"
  | "friction"
  | "velocityDecay"
  | "inertia"
  | "gravity"
  | "gravityAngle"
  | "gravityFalloff"
  | "windX"
  | "windY"
  | "turbulence"
  | "orbitalAttraction"
>;

// Replaces a zero length so that directions built from it become zero vectors.
export function lengthOrEpsilon(x: number, y: number): number {
  return Math.hypot(x, y) || 0.001;
}

export function stepTrailPhysics(
  state: PhysicsBody,
  config: PhysicsConfig,
  anchorX: number,
  anchorY: number,
  dt: number,
  profile: Readonly<ForceProfile> = OVERLAY_PROFILE,
  turbulenceOverride?: number,
  random: RandomSource = Math.random,
): void {
  const dx = state.orbX - anchorX;
  const dy = state.orbY - anchorY;
  const dist = lengthOrEpsilon(dx, dy);
  const stretch = dist - config.leashLength * profile.leash;
  const ux = dx / dist;
  const uy = dy / dist;
  const tension = 0.5 + 1.5 * config.springTension;

  const spring = stretch * config.stiffness * tension * dt * profile.stiffness;
  let vx = state.orbVx - ux * spring;
  let vy = state.orbVy - uy * spring;

  const theta = (config.gravityAngle * Math.PI) / 180;
  const falloff =
    config.gravityFalloff > 0 ? 1 - config.gravityFalloff * Math.min(dist / 300, 1) : 1;
  const pull = config.gravity * falloff * profile.gravity * dt;
  vx += Math.cos(theta) * pull;
  vy += Math.sin(theta) * pull;

  vx += config.windX * profile.wind * dt;
  vy += config.windY * profile.wind * dt;

  const strength = turbulenceOverride ?? config.turbulence * profile.turbulence;
  if (strength > 0) {
    vx += (random() - 0.5) * strength * dt;
    vy += (random() - 0.5) * strength * dt;
  }

  if (config.orbitalAttraction > 0) {
    const push = config.orbitalAttraction * profile.orbital * dt;
    vx += -uy * push;
    vy += ux * push;
  }

  const kd = Math.max(0, 1 - config.damping * dt * profile.damping);
  const kf = Math.max(0, 1 - config.friction * dt * profile.friction);
  const kv = Math.max(0, 1 - config.velocityDecay * dt * profile.decay);
  const ki = Math.max(0, 1 - (1 - config.inertia) * dt * profile.inertia);
  const k = kd * kf * kv * ki;
  state.orbVx = vx * k;
  state.orbVy = vy * k;
}
