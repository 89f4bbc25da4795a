// The live strip above the trail editor: the edited trail's orb chasing a
// synthetic cursor under the preview force profile, with its stroke, a small
// particle cloud and the orb. It reads the trail's settings afresh each frame,
// so edits show at once without restarting.

import { toRgbTriple } from "../../shared/colour";
import { drawOrb, fillCircle, LIVE_ORB, movingOrb, orbLookRadius, rgba } from "../../shared/draw";
import { PREVIEW_PROFILE, stepTrailPhysics, type RandomSource } from "../../shared/physics";
import type { TrailConfig } from "../../shared/settings";
import { particleSize, type TrailPoint } from "../../shared/trail";
import { liveColour } from "./colour";
import { drawPreviewSegments } from "./segments";

export const LIVE_MAX_PARTICLES = 30;
export const LIVE_BACKGROUND = "rgba(5, 2, 14, 0.3)";
const CURSOR_DOT = "rgba(255,255,255,0.15)";
const TAU = Math.PI * 2;

export interface LiveParticle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  maxLife: number;
  size: number;
}

export function livePointLimit(trailLength: number): number {
  return Math.max(2, Math.round(0.5 * trailLength));
}

export function liveParticleTarget(particleCount: number): number {
  return Math.min(particleCount, LIVE_MAX_PARTICLES);
}

// The synthetic cursor at phase psi: a wide loop with small wobbles, inside
// the strip whatever its size.
export function syntheticCursor(psi: number, W: number, H: number): { x: number; y: number } {
  const ax = 0.32 * W;
  const ay = 0.28 * H;
  return {
    x: W / 2 + Math.cos(psi) * ax + Math.sin(2.3 * psi) * 0.15 * ax,
    y: H / 2 + Math.sin(1.4 * psi) * ay + Math.cos(3.1 * psi) * 0.1 * ay,
  };
}

export class LiveSimulation {
  orbX = 0;
  orbY = 0;
  orbVx = 0;
  orbVy = 0;
  psi = 0;
  last = -1;
  readonly trail: TrailPoint[] = [];
  readonly particles: LiveParticle[] = [];
  cursorX = 0;
  cursorY = 0;
  speed = 0;
  colour = "";

  constructor(private readonly random: RandomSource = Math.random) {}

  // Advances to time t (ms). The first call only takes the baseline and
  // returns false; later ones step the orb, its trail and its particles.
  step(t: number, config: TrailConfig, W: number, H: number): boolean {
    if (this.last < 0) {
      this.last = t;
      return false;
    }
    const dt = Math.min(Math.max(0, (t - this.last) / 1000), 0.1);
    this.last = t;

    this.psi += 0.8 * dt;
    const cursor = syntheticCursor(this.psi, W, H);
    this.cursorX = cursor.x;
    this.cursorY = cursor.y;
    if (this.orbX === 0 && this.orbY === 0) {
      this.orbX = cursor.x;
      this.orbY = cursor.y;
    }
    stepTrailPhysics(this, config, cursor.x, cursor.y, dt, PREVIEW_PROFILE, undefined, this.random);
    this.orbX += this.orbVx * dt;
    this.orbY += this.orbVy * dt;

    this.speed = Math.hypot(this.orbVx, this.orbVy);
    this.colour = liveColour(config, this.speed, t);
    this.trail.push({ x: this.orbX, y: this.orbY, speed: this.speed });
    const limit = livePointLimit(config.trailLength);
    if (this.trail.length > limit) this.trail.splice(0, this.trail.length - limit);

    this.updateParticles(config, dt);
    return true;
  }

  private updateParticles(config: TrailConfig, dt: number): void {
    const r = this.random;
    const target = liveParticleTarget(config.particleCount);
    const ps = this.particles;
    while (ps.length < target) {
      const size = particleSize(config, r);
      ps.push({
        x: this.orbX + (r() - 0.5) * config.orbRadius,
        y: this.orbY + (r() - 0.5) * config.orbRadius,
        vx: (r() - 0.5) * 30,
        vy: (r() - 0.5) * 30,
        life: 1,
        maxLife: 0.5 + r() * 1.5,
        size,
      });
    }
    for (let i = ps.length - 1; i >= 0; i--) {
      const p = ps[i];
      p.x += p.vx * dt;
      p.y += p.vy * dt;
      p.vx *= 0.96;
      p.vy *= 0.96;
      p.life -= dt / p.maxLife;
      if (p.life <= 0) ps.splice(i, 1);
    }
  }

  // Draws the current state into a canvas whose backing store is W × H
  // logical pixels times `ratio`.
  draw(
    ctx: CanvasRenderingContext2D,
    config: TrailConfig,
    W: number,
    H: number,
    ratio: number,
    t: number,
  ): void {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, W * ratio, H * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.globalCompositeOperation = "source-over";
    ctx.fillStyle = LIVE_BACKGROUND;
    ctx.fillRect(0, 0, W, H);
    fillCircle(ctx, this.cursorX, this.cursorY, 2, CURSOR_DOT);

    ctx.globalCompositeOperation = "lighter";
    const triple = toRgbTriple(this.colour || config.colorPrimary);
    drawPreviewSegments("live", ctx, this.trail, config, triple, t);

    const k = config.opacity * 0.5;
    ctx.fillStyle = rgba(triple, 1);
    for (const p of this.particles) {
      ctx.globalAlpha = Math.min(1, Math.max(0, p.life * k));
      ctx.beginPath();
      ctx.arc(p.x, p.y, Math.max(0, p.size * p.life * 0.5), 0, TAU);
      ctx.fill();
    }
    ctx.globalAlpha = 1;

    this.drawOrb(ctx, config, triple, t);
    ctx.globalCompositeOperation = "source-over";
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }

  // The overlay's orb at half the radius, with a softer glow and a shorter tail.
  private drawOrb(
    ctx: CanvasRenderingContext2D,
    config: TrailConfig,
    triple: string,
    t: number,
  ): void {
    const look = LIVE_ORB;
    const pose = movingOrb(
      look,
      this.orbX,
      this.orbY,
      orbLookRadius(config, look, 1, t),
      config.opacity,
      this.orbVx,
      this.orbVy,
      this.speed,
      config.cometMode,
    );
    drawOrb(ctx, look, config, triple, pose);
  }
}
