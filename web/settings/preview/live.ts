// The live strip above the trail editor: the edited trail's orb chasing a
// synthetic cursor under the preview force profile, with its stroke, a small
// particle cloud and the orb. It reads the trail's settings afresh each frame,
// so edits show at once without restarting.

import { toRgbTriple } from "../../shared/colour";
import {
  drawOrb,
  fillCircle,
  LIVE_ORB,
  movingOrb,
  orbExtent,
  orbLookRadius,
  rgba,
  trailExtent,
} from "../../shared/draw";
import { PREVIEW_PROFILE, stepTrailPhysics, type RandomSource } from "../../shared/physics";
import type { TrailConfig } from "../../shared/settings";
import { particleSize, type TrailPoint } from "../../shared/trail";
import { liveColour } from "./colour";
import { drawPreviewSegments } from "./segments";

export const LIVE_MAX_PARTICLES = 30;
export const LIVE_BACKGROUND = "rgba(5, 2, 14, 0.3)";
const CURSOR_DOT = "rgba(255,255,255,0.15)";
const CURSOR_DOT_RADIUS = 2;
// Beyond the reach of each drawing, for its anti-aliased edge.
const EDGE = 2;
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

// A rectangle of the canvas's backing store in whole device pixels: x0, y0
// included, x1, y1 not.
export interface PixelBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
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
  // What the last frame drew over the background, or null when the whole
  // canvas has to be drawn afresh.
  private inked: PixelBox | null = null;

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

  // Forgets what the canvas holds: the next frame draws all of it.
  invalidate(): void {
    this.inked = null;
  }

  // Draws the current state as `draw` does, but repaints only the part of the
  // canvas that changed: where the last frame drew and where this one draws,
  // as far as each drawing can reach (`inkBox`). Everything else holds the
  // plain background already. A canvas reports the
  // area its drawing touched, and the page repaints only that: the strip's
  // frames then cost in proportion to the trail, not to the strip. Returns the
  // box repainted.
  drawFrame(
    ctx: CanvasRenderingContext2D,
    config: TrailConfig,
    W: number,
    H: number,
    ratio: number,
    t: number,
  ): PixelBox {
    const bw = Math.max(1, Math.round(W * ratio));
    const bh = Math.max(1, Math.round(H * ratio));
    const ink = this.inkBox(config, ratio, bw, bh);
    const last = this.inked;
    this.inked = ink;
    if (!last) {
      this.draw(ctx, config, W, H, ratio, t);
      return { x0: 0, y0: 0, x1: bw, y1: bh };
    }
    const box = {
      x0: Math.min(last.x0, ink.x0),
      y0: Math.min(last.y0, ink.y0),
      x1: Math.max(last.x1, ink.x1),
      y1: Math.max(last.y1, ink.y1),
    };
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return box;
    // The same steps as `draw`, over the box: the clearing and the background
    // take the box itself, so the area the canvas reports is the box, and the
    // background keeps its own edge where the box reaches the canvas's. The
    // context's state carries over from frame to frame as it does there.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.globalCompositeOperation = "source-over";
    const lx0 = box.x0 / ratio;
    const ly0 = box.y0 / ratio;
    ctx.fillStyle = LIVE_BACKGROUND;
    ctx.fillRect(lx0, ly0, Math.min(W, box.x1 / ratio) - lx0, Math.min(H, box.y1 / ratio) - ly0);
    this.drawInk(ctx, config, t);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    return box;
  }

  // The box, in device pixels inside the canvas, that holds all that `drawInk`
  // draws now: the cursor's dot, the trail's segments, the particles and the
  // orb with its glow and tail, each as far as its drawing can reach.
  inkBox(config: TrailConfig, ratio: number, bw: number, bh: number): PixelBox {
    let x0 = this.cursorX - CURSOR_DOT_RADIUS;
    let y0 = this.cursorY - CURSOR_DOT_RADIUS;
    let x1 = this.cursorX + CURSOR_DOT_RADIUS;
    let y1 = this.cursorY + CURSOR_DOT_RADIUS;
    // A reach or place that is not a number (a setting out of its range)
    // covers the whole canvas.
    let whole = false;
    const add = (x: number, y: number, r: number): void => {
      if (!(Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(r))) whole = true;
      if (x - r < x0) x0 = x - r;
      if (y - r < y0) y0 = y - r;
      if (x + r > x1) x1 = x + r;
      if (y + r > y1) y1 = y + r;
    };
    if (this.trail.length > 1) {
      const reach = trailExtent(config, this.trail.length);
      for (const p of this.trail) add(p.x, p.y, reach);
    }
    for (const p of this.particles) add(p.x, p.y, Math.max(0, p.size * p.life * 0.5));
    add(this.orbX, this.orbY, orbExtent(config, LIVE_ORB.radius));
    add(this.cursorX, this.cursorY, CURSOR_DOT_RADIUS);
    if (whole) return { x0: 0, y0: 0, x1: bw, y1: bh };
    const clamp = (v: number, hi: number): number => Math.min(Math.max(v, 0), hi);
    return {
      x0: clamp(Math.floor((x0 - EDGE) * ratio), bw),
      y0: clamp(Math.floor((y0 - EDGE) * ratio), bh),
      x1: clamp(Math.ceil((x1 + EDGE) * ratio), bw),
      y1: clamp(Math.ceil((y1 + EDGE) * ratio), bh),
    };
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
    this.drawInk(ctx, config, t);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }

  // All but the background, in logical pixels.
  private drawInk(ctx: CanvasRenderingContext2D, config: TrailConfig, t: number): void {
    fillCircle(ctx, this.cursorX, this.cursorY, CURSOR_DOT_RADIUS, CURSOR_DOT);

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
