// Trail strokes of the two previews. Where a preview draws a render mode
// exactly as the overlay does, it hands the points to the overlay's own
// renderTrail; the modes below are the ones whose constants differ in a small
// canvas (thinner, fainter, calmer offsets).

import {
  fillCircle,
  renderTrail,
  rgba,
  segmentFade,
  segmentWidth,
  shockwaveRadius,
} from "../../shared/draw";
import type { TrailConfig } from "../../shared/settings";
import type { TrailPoint } from "../../shared/trail";

const WHITE = "255, 255, 255";
const TAU = Math.PI * 2;

export type PreviewKind = "card" | "live";

interface ModeConstants {
  dotRadius: number;
  dotAlpha: number;
  lineAlpha: number;
  ribbonAlpha: number;
  streamAmplitude: number;
  streamAlpha: number;
}

const CONSTANTS: Record<PreviewKind, ModeConstants> = {
  card: {
    dotRadius: 0.6,
    dotAlpha: 0.7,
    lineAlpha: 0.75,
    ribbonAlpha: 0.5,
    streamAmplitude: 2,
    streamAlpha: 0.6,
  },
  live: {
    dotRadius: 0.7,
    dotAlpha: 0.7,
    lineAlpha: 0.7,
    ribbonAlpha: 0.5,
    streamAmplitude: 2,
    streamAlpha: 0.6,
  },
};

// A card has no speed to show, so its strokes are a fixed 0.3 of the trail
// width; the live strip keeps the overlay's velocity thickness at 0.35 scale.
export function previewSegmentWidth(
  kind: PreviewKind,
  fade: number,
  config: Pick<TrailConfig, "trailWidth" | "velocityThickness">,
  speed: number,
): number {
  if (kind === "card") return Math.max(0.5, fade * config.trailWidth * 0.3);
  return segmentWidth(fade, config.trailWidth * 0.35, config.velocityThickness, speed);
}

// How the overlay's renderTrail can draw a mode for this preview: the config
// and clock to hand it, or null when the preview has its own constants.
function overlayEquivalent(
  kind: PreviewKind,
  config: TrailConfig,
  T: number,
): { config: TrailConfig; clock: number } | null {
  const mode = config.renderMode;
  if (kind === "live") {
    if (
      mode === "glowing-orbs" ||
      mode === "plasma-bolt" ||
      mode === "fireflies" ||
      mode === "spiral"
    ) {
      return { config: { ...config, trailWidth: config.trailWidth * 0.35 }, clock: T };
    }
    return null;
  }
  // segmentWidth's 0.35 base times this width gives the card's 0.3.
  const cardWidth = { ...config, trailWidth: (config.trailWidth * 0.3) / 0.35 };
  const still = { ...cardWidth, velocityThickness: false };
  if (mode === "spiral") return { config: still, clock: T };
  // The card blinks at 0.003 per synthetic ms where the overlay uses 1/300.
  if (mode === "fireflies") return { config: still, clock: 0.9 * T };
  return null;
}

function line(ctx: CanvasRenderingContext2D, x1: number, y1: number, x2: number, y2: number): void {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

// Draws segments s = 1 … n − 1 joining points s − 1 and s, with f = s / n.
// The live strip passes its points oldest first; a card passes its path head
// first, so its fade grows towards the back.
export function drawPreviewSegments(
  kind: PreviewKind,
  ctx: CanvasRenderingContext2D,
  pts: readonly TrailPoint[],
  config: TrailConfig,
  triple: string,
  T: number,
): void {
  const n = pts.length;
  if (n < 2) return;
  const shared = overlayEquivalent(kind, config, T);
  if (shared) {
    const state = { trail: pts, particles: [], orbX: 0, orbY: 0, orbVx: 0, orbVy: 0 };
    renderTrail(ctx, state, shared.config, triple, 1, shared.clock);
    return;
  }
  const k = CONSTANTS[kind];
  const mode = config.renderMode;
  for (let s = 1; s < n; s++) {
    const P = pts[s - 1];
    const Q = pts[s];
    const d = segmentFade(s / n, config.trailFadeCurve);
    const w = previewSegmentWidth(kind, d, config, Q.speed);
    const A = d * config.opacity;
    const ex = Q.x - P.x;
    const ey = Q.y - P.y;
    const len = Math.hypot(ex, ey) || 0.001;
    const nx = -ey / len;
    const ny = ex / len;
    switch (mode) {
      case "dots":
        fillCircle(ctx, Q.x, Q.y, k.dotRadius * w, rgba(triple, k.dotAlpha * A));
        break;
      case "ribbon": {
        const ox = nx * 1.5 * w;
        const oy = ny * 1.5 * w;
        ctx.fillStyle = rgba(triple, k.ribbonAlpha * A);
        ctx.beginPath();
        ctx.moveTo(P.x + ox, P.y + oy);
        ctx.lineTo(Q.x + ox, Q.y + oy);
        ctx.lineTo(Q.x - ox, Q.y - oy);
        ctx.lineTo(P.x - ox, P.y - oy);
        ctx.closePath();
        ctx.fill();
        break;
      }
      case "energy-streams": {
        const o = Math.sin(0.3 * s + T / 200) * k.streamAmplitude * d;
        ctx.strokeStyle = rgba(triple, k.streamAlpha * A);
        ctx.lineWidth = w;
        ctx.lineCap = "round";
        line(ctx, P.x + nx * o, P.y + ny * o, Q.x + nx * o, Q.y + ny * o);
        break;
      }
      case "shockwave":
        // The ring alone: the inner glow would fill a small canvas.
        ctx.strokeStyle = rgba(triple, 0.5 * A);
        ctx.lineWidth = Math.max(0.5, 0.6 * w);
        ctx.beginPath();
        ctx.arc(Q.x, Q.y, shockwaveRadius(w, d), 0, TAU);
        ctx.stroke();
        break;
      case "glowing-orbs": {
        const r = 1.1 * w;
        const g = ctx.createRadialGradient(Q.x, Q.y, 0, Q.x, Q.y, r);
        g.addColorStop(0, rgba(triple, 0.85 * A));
        g.addColorStop(1, rgba(triple, 0));
        fillCircle(ctx, Q.x, Q.y, r, g);
        break;
      }
      case "plasma-bolt": {
        const o = Math.sin(1.7 * s + 0.012 * T) * 3 * d;
        ctx.lineCap = "round";
        ctx.strokeStyle = rgba(triple, 0.5 * A);
        ctx.lineWidth = 2.5 * w;
        line(ctx, P.x + nx * o, P.y + ny * o, Q.x + nx * o, Q.y + ny * o);
        ctx.strokeStyle = rgba(WHITE, 0.5 * A);
        ctx.lineWidth = 0.7 * w;
        line(ctx, P.x, P.y, Q.x, Q.y);
        break;
      }
      default:
        ctx.strokeStyle = rgba(triple, k.lineAlpha * A);
        ctx.lineWidth = w;
        ctx.lineCap = "round";
        line(ctx, P.x, P.y, Q.x, Q.y);
    }
  }
}
