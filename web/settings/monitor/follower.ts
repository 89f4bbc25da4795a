// The small drawing on the measuring surface: an orb on a spring chasing the
// cursor (or the surface's centre), with a trail that marks slow frames.
import { rgbaString } from "../../shared/colour";
import {
  FOLLOWER_ORB_RADIUS,
  FOLLOWER_TRAIL_POINTS,
  SPIKE_THRESHOLD_MS,
  SPRING_DAMPING,
  SPRING_MAX_STEP_S,
  SPRING_STIFFNESS,
  TIER_COLOURS,
  type Tier,
} from "./constants";

export interface Spring {
  x: number;
  y: number;
  vx: number;
  vy: number;
}

// Semi-implicit Euler: velocity first, then position with the new velocity.
export function advanceSpring(s: Spring, targetX: number, targetY: number, seconds: number): void {
  const dt = Math.min(seconds, SPRING_MAX_STEP_S);
  const ax = (targetX - s.x) * SPRING_STIFFNESS - s.vx * SPRING_DAMPING;
  const ay = (targetY - s.y) * SPRING_STIFFNESS - s.vy * SPRING_DAMPING;
  s.vx += ax * dt;
  s.vy += ay * dt;
  s.x += s.vx * dt;
  s.y += s.vy * dt;
}

interface TrailPoint {
  x: number;
  y: number;
  delta: number;
}

const BACKGROUND = "#0a0a0f";
const GRID_DOT = "rgba(255, 255, 255, 0.03)";
const GRID_STEP = 40;
const VIGNETTE: Partial<Record<Tier, string>> = {
  hitching: "rgba(249, 115, 22, 0.04)",
  cooked: "rgba(239, 68, 68, 0.06)",
};

export class FollowerRenderer {
  readonly trail: TrailPoint[] = [];

  pushTrailPoint(x: number, y: number, delta: number): void {
    this.trail.push({ x, y, delta });
    if (this.trail.length > FOLLOWER_TRAIL_POINTS) this.trail.shift();
  }

  reset(): void {
    this.trail.length = 0;
  }

  render(
    ctx: CanvasRenderingContext2D,
    w: number,
    h: number,
    spring: Spring,
    cursorX: number,
    cursorY: number,
    tier: Tier,
  ): void {
    const colour = TIER_COLOURS[tier];
    this.drawBackground(ctx, w, h, tier);
    this.drawTether(ctx, cursorX, cursorY, spring, colour);
    this.drawTrail(ctx, colour);
    this.drawOrb(ctx, spring, colour);
    this.drawCrosshair(ctx, cursorX, cursorY, colour);
  }

  drawBackground(ctx: CanvasRenderingContext2D, w: number, h: number, tier: Tier): void {
    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = BACKGROUND;
    ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = GRID_DOT;
    for (let x = GRID_STEP; x < w; x += GRID_STEP) {
      for (let y = GRID_STEP; y < h; y += GRID_STEP) ctx.fillRect(x, y, 1, 1);
    }
    const edge = VIGNETTE[tier];
    if (edge) {
      const g = ctx.createRadialGradient(
        w / 2,
        h / 2,
        0.3 * Math.min(w, h),
        w / 2,
        h / 2,
        0.7 * Math.max(w, h),
      );
      g.addColorStop(0, "rgba(0, 0, 0, 0)");
      g.addColorStop(1, edge);
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, w, h);
    }
  }

  drawTether(
    ctx: CanvasRenderingContext2D,
    cx: number,
    cy: number,
    s: Spring,
    colour: string,
  ): void {
    ctx.strokeStyle = rgbaString(colour, 0.15);
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.lineTo(s.x, s.y);
    ctx.stroke();
  }

  drawTrail(ctx: CanvasRenderingContext2D, colour: string): void {
    const n = this.trail.length;
    ctx.lineCap = "round";
    for (let i = 1; i < n; i++) {
      const f = i / n;
      const p = this.trail[i];
      if (p.delta > SPIKE_THRESHOLD_MS) {
        ctx.fillStyle = rgbaString(TIER_COLOURS.cooked, f * 0.5);
        ctx.beginPath();
        ctx.arc(p.x, p.y, 3, 0, Math.PI * 2);
        ctx.fill();
      } else {
        const q = this.trail[i - 1];
        ctx.strokeStyle = rgbaString(colour, f * 0.4);
        ctx.lineWidth = f * 3;
        ctx.beginPath();
        ctx.moveTo(q.x, q.y);
        ctx.lineTo(p.x, p.y);
        ctx.stroke();
      }
    }
  }

  drawOrb(ctx: CanvasRenderingContext2D, s: Spring, colour: string): void {
    const glow = ctx.createRadialGradient(s.x, s.y, 10, s.x, s.y, 60);
    glow.addColorStop(0, rgbaString(colour, 0.25));
    glow.addColorStop(1, rgbaString(colour, 0));
    ctx.fillStyle = glow;
    ctx.beginPath();
    ctx.arc(s.x, s.y, 60, 0, Math.PI * 2);
    ctx.fill();

    const r = FOLLOWER_ORB_RADIUS;
    const body = ctx.createRadialGradient(s.x, s.y, 0, s.x, s.y, r);
    body.addColorStop(0, rgbaString(colour, 0.9));
    body.addColorStop(0.7, rgbaString(colour, 0.6));
    body.addColorStop(1, rgbaString(colour, 0.2));
    ctx.fillStyle = body;
    ctx.beginPath();
    ctx.arc(s.x, s.y, r, 0, Math.PI * 2);
    ctx.fill();

    ctx.fillStyle = "rgba(255, 255, 255, 0.5)";
    ctx.beginPath();
    ctx.arc(s.x - 5, s.y - 5, 4, 0, Math.PI * 2);
    ctx.fill();
  }

  drawCrosshair(ctx: CanvasRenderingContext2D, cx: number, cy: number, colour: string): void {
    ctx.strokeStyle = rgbaString(colour, 0.3);
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(cx - 8, cy);
    ctx.lineTo(cx + 8, cy);
    ctx.moveTo(cx, cy - 8);
    ctx.lineTo(cx, cy + 8);
    ctx.stroke();
  }
}
