// Drawing of one trail: the stroke in its render mode, the particle cloud, the
// orb with glow, comet tail and speed ring, and the tether and anchor guides.
// Nothing here changes the trail state.
import { uniformScale, type GlowSprites } from "./glow-sprites";

export interface TrailPointLike {
  x: number;
  y: number;
  speed: number;
}

export interface ParticleLike {
  x: number;
  y: number;
  life: number;
  size: number;
}

export interface DrawState {
  trail: readonly TrailPointLike[];
  particles: readonly ParticleLike[];
  orbX: number;
  orbY: number;
  orbVx: number;
  orbVy: number;
}

export interface DrawConfig {
  renderMode: string;
  trailWidth: number;
  trailFadeCurve: number;
  velocityThickness: boolean;
  opacity: number;
  orbRadius: number;
  glowIntensity: number;
  bloomStrength: number;
  cometMode: boolean;
  breathing: boolean;
  breathSpeed: number;
  breathDepth: number;
}

const TAU = Math.PI * 2;
const WHITE = "255, 255, 255";

// Fade of a segment at fraction f of the trail: a linear ramp at or below a
// curve of 0.5, a power curve above it.
export function segmentFade(f: number, curve: number): number {
  return curve > 0.5 ? Math.pow(f, 1 + (curve - 0.5) * 4) : f * (1 - 0.5 * curve);
}

export function segmentWidth(
  fade: number,
  trailWidth: number,
  velocityThickness: boolean,
  speed: number,
): number {
  const boost = velocityThickness ? Math.min(speed / 400, 1) * 0.9 : 0;
  return Math.max(0.5, fade * trailWidth * (0.35 + boost));
}

export function orbRadiusAt(config: DrawConfig, masterScale: number, t: number): number {
  return orbLookRadius(config, OVERLAY_ORB, masterScale, t);
}

export function cometLength(speed: number): number {
  return Math.min(0.3 * speed, 80);
}

// Radius and alpha factor of the speed ring, or null when the orb is too slow.
export function speedRing(radius: number, speed: number): { radius: number; alpha: number } | null {
  if (!(speed > 50)) return null;
  return {
    radius: radius * (1 + Math.min(speed / 500, 0.5)),
    alpha: 0.15 * Math.min(speed / 300, 1),
  };
}

// Colour texts for a triple at alpha steps of 1/1000, built on demand and
// kept: a canvas keeps alpha in 8 bits, so the step is invisible, and a frame of
// the heavier modes would otherwise format thousands of numbers into new
// strings. Each trail draws in one colour per frame, so a few recently used
// triples are kept; the least recently used one goes when a new one comes.
const ALPHA_STEPS = 1000;
const KEPT_TRIPLES = 16;
const rgbaTexts = new Map<string, string[]>();

function textsFor(triple: string): string[] {
  let texts = rgbaTexts.get(triple);
  if (texts !== undefined) {
    // Most recently used last, so the first key is the one to drop.
    if (rgbaTexts.size > 1) {
      rgbaTexts.delete(triple);
      rgbaTexts.set(triple, texts);
    }
    return texts;
  }
  if (rgbaTexts.size >= KEPT_TRIPLES) {
    const oldest = rgbaTexts.keys().next().value as string;
    texts = rgbaTexts.get(oldest) as string[];
    rgbaTexts.delete(oldest);
    texts.length = 0;
  } else {
    texts = [];
  }
  rgbaTexts.set(triple, texts);
  return texts;
}

export function rgba(triple: string, a: number): string {
  const texts = textsFor(triple);
  const i = a > 0 ? (a < 1 ? Math.round(a * ALPHA_STEPS) : ALPHA_STEPS) : 0;
  return (texts[i] ??= `rgba(${triple}, ${i / ALPHA_STEPS})`);
}

export function fillCircle(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  radius: number,
  style: string | CanvasGradient,
): void {
  ctx.fillStyle = style;
  ctx.beginPath();
  ctx.arc(x, y, Math.max(0, radius), 0, Math.PI * 2);
  ctx.fill();
}

function strokeLine(
  ctx: CanvasRenderingContext2D,
  x1: number,
  y1: number,
  x2: number,
  y2: number,
): void {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

// Colour with alpha for globalAlpha, which ignores values outside 0..1.
function unitAlpha(a: number): number {
  return a > 0 ? (a < 1 ? a : 1) : 0;
}

// A glow of radius 1 around the origin in the trail's colour, the stops' alphas
// relative to the global alpha. Drawn under a translate and scale, one gradient
// serves a whole trail instead of one per segment, and the segment's alpha goes
// to globalAlpha instead of into a new colour text.
function unitGlow(
  ctx: CanvasRenderingContext2D,
  triple: string,
  stops: readonly (readonly [number, number])[],
): CanvasGradient {
  const g = ctx.createRadialGradient(0, 0, 0, 0, 0, 1);
  for (const [offset, alpha] of stops) g.addColorStop(offset, rgba(triple, alpha));
  return g;
}

// Radii this small draw nothing visible and would make the glow's scale degenerate.
const MIN_GLOW_RADIUS = 1e-3;

// Fills the unit glow at (x, y) scaled to `radius`: one transform set from the
// trail's base transform per glow, instead of a gradient per segment.
function fillGlow(
  ctx: CanvasRenderingContext2D,
  base: DOMMatrix2DInit,
  x: number,
  y: number,
  radius: number,
  alpha: number,
): void {
  if (!(radius > MIN_GLOW_RADIUS) || !Number.isFinite(radius)) return;
  const a = base.a ?? 1;
  const b = base.b ?? 0;
  const c = base.c ?? 0;
  const d = base.d ?? 1;
  ctx.globalAlpha = unitAlpha(alpha);
  ctx.setTransform(
    a * radius,
    b * radius,
    c * radius,
    d * radius,
    a * x + c * y + (base.e ?? 0),
    b * x + d * y + (base.f ?? 0),
  );
  ctx.beginPath();
  ctx.arc(0, 0, 1, 0, TAU);
  ctx.fill();
}

const GLOWING_ORB_STOPS = [
  [0, 0.9],
  [0.4, 0.4],
  [1, 0],
] as const;
const SHOCKWAVE_STOPS = [
  [0, 0.3],
  [1, 0],
] as const;
const FIREFLY_STOPS = [
  [0, 1],
  [0.3, 0.5],
  [1, 0],
] as const;
const SPIRAL_STOPS = [
  [0, 0.8],
  [1, 0],
] as const;
const CARD_ORB_STOPS = [
  [0, 1],
  [1, 0],
] as const;

// Draws one glow of the gradient modes: from the trail's sprites, at whole
// backing-store pixels, when the context's transform allows it (`scale` > 0,
// identity transform in force), else as the unit gradient under a transform.
function drawGlow(
  ctx: CanvasRenderingContext2D,
  origin: DOMMatrix2DInit,
  sprites: GlowSprites | undefined,
  scale: number,
  x: number,
  y: number,
  radius: number,
  alpha: number,
): void {
  if (!(radius > MIN_GLOW_RADIUS) || !Number.isFinite(radius)) return;
  if (sprites === undefined || scale === 0) {
    fillGlow(ctx, origin, x, y, radius, alpha);
    return;
  }
  const X = scale * x + (origin.e ?? 0);
  const Y = scale * y + (origin.f ?? 0);
  if (sprites.draw(ctx, X, Y, scale * radius, alpha)) return;
  fillGlow(ctx, origin, x, y, radius, alpha);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

// What a surface changes in the modes' drawing: how wide its segments are and
// the constants in which a small preview is thinner, fainter or calmer than
// the overlay.
export interface TrailLook {
  width(fade: number, config: DrawConfig, speed: number): number;
  dotRadius: number;
  dotAlpha: number;
  lineAlpha: number;
  ribbonAlpha: number;
  streamAmplitude: number;
  streamAlpha: number;
  // The bolt's outer stroke sways with this amplitude and period (ms); its
  // white core with its own amplitude, at this width and alpha.
  boltAmplitude: number;
  boltPeriod: number;
  boltCoreAmplitude: number;
  boltCoreWidth: number;
  boltCoreAlpha: number;
  // A glowing orb's reach, in segment widths, its glow's stops and its alpha
  // as a part of the segment's.
  orbReach: number;
  orbStops: readonly (readonly [number, number])[];
  orbAlpha: number;
  // Whether a shockwave ring has its inner glow: it would fill a small canvas.
  shockwaveGlow: boolean;
  // The fireflies' blink runs on the clock times this.
  blinkClock: number;
}

export const OVERLAY_LOOK: Readonly<TrailLook> = Object.freeze({
  width: (fade: number, config: DrawConfig, speed: number) =>
    segmentWidth(fade, config.trailWidth, config.velocityThickness, speed),
  dotRadius: 0.8,
  dotAlpha: 0.8,
  lineAlpha: 0.8,
  ribbonAlpha: 0.6,
  streamAmplitude: 3,
  streamAlpha: 0.7,
  boltAmplitude: 4,
  boltPeriod: 80,
  boltCoreAmplitude: 3,
  boltCoreWidth: 0.8,
  boltCoreAlpha: 0.6,
  orbReach: 1.2,
  orbStops: GLOWING_ORB_STOPS,
  orbAlpha: 1,
  shockwaveGlow: true,
  blinkClock: 1,
});

// The live strip keeps the overlay's velocity thickness at 0.35 of the width.
export const LIVE_LOOK: Readonly<TrailLook> = Object.freeze({
  ...OVERLAY_LOOK,
  width: (fade: number, config: DrawConfig, speed: number) =>
    segmentWidth(fade, config.trailWidth * 0.35, config.velocityThickness, speed),
  dotRadius: 0.7,
  dotAlpha: 0.7,
  lineAlpha: 0.7,
  ribbonAlpha: 0.5,
  streamAmplitude: 2,
  streamAlpha: 0.6,
  shockwaveGlow: false,
});

// A card has no speed to show, so its strokes are a fixed 0.3 of the width.
export const CARD_LOOK: Readonly<TrailLook> = Object.freeze({
  ...LIVE_LOOK,
  width: (fade: number, config: DrawConfig) => Math.max(0.5, fade * config.trailWidth * 0.3),
  dotRadius: 0.6,
  lineAlpha: 0.75,
  boltAmplitude: 3,
  boltPeriod: 250 / 3,
  boltCoreAmplitude: 0,
  boltCoreWidth: 0.7,
  boltCoreAlpha: 0.5,
  orbReach: 1.1,
  orbStops: CARD_ORB_STOPS,
  orbAlpha: 0.85,
  blinkClock: 0.9,
});

// One segment s of a trail being drawn, joining points s - 1 and s: its fade
// d, width w and alpha A, and for the modes that need it the unit normal.
// A single record is reused for every segment of every trail.
interface Segment {
  s: number;
  P: TrailPointLike;
  Q: TrailPointLike;
  d: number;
  w: number;
  A: number;
  nx: number;
  ny: number;
}

// Where one glow of a gradient mode goes; reused like the segment.
interface Glow {
  x: number;
  y: number;
  radius: number;
  alpha: number;
}

// A render mode: how far its segments reach, and how it draws them. The
// gradient modes draw all their glows first (`glowOf`), then the rest of each
// segment in one more pass (`segment`, after `prepare`).
interface TrailMode {
  extent(look: TrailLook, d: number, w: number): number;
  // Whether `segment` uses the normal; the glow-only passes skip computing it.
  normal: boolean;
  glowStops?(look: TrailLook): readonly (readonly [number, number])[] | null;
  glowOf?(seg: Segment, look: TrailLook, T: number, out: Glow): void;
  prepare?(ctx: CanvasRenderingContext2D, triple: string): void;
  segment?(
    ctx: CanvasRenderingContext2D,
    seg: Segment,
    look: TrailLook,
    triple: string,
    T: number,
  ): void;
}

function blinkOf(s: number, look: TrailLook, T: number): number {
  return 0.4 + 0.6 * Math.abs(Math.sin(0.7 * s + (look.blinkClock * T) / 300));
}

const LINES: TrailMode = {
  extent: (_look, _d, w) => w / 2,
  normal: false,
  segment(ctx, { P, Q, w, A }, look, triple) {
    ctx.strokeStyle = rgba(triple, look.lineAlpha * A);
    ctx.lineWidth = w;
    ctx.lineCap = "round";
    strokeLine(ctx, P.x, P.y, Q.x, Q.y);
  },
};

const MODES: Readonly<Record<string, TrailMode>> = {
  lines: LINES,
  dots: {
    extent: (look, _d, w) => look.dotRadius * w,
    normal: false,
    segment(ctx, { Q, w, A }, look, triple) {
      fillCircle(ctx, Q.x, Q.y, look.dotRadius * w, rgba(triple, look.dotAlpha * A));
    },
  },
  ribbon: {
    extent: (_look, _d, w) => 1.5 * w,
    normal: true,
    segment(ctx, { P, Q, w, A, nx, ny }, look, triple) {
      const ox = nx * 1.5 * w;
      const oy = ny * 1.5 * w;
      ctx.fillStyle = rgba(triple, look.ribbonAlpha * A);
      ctx.beginPath();
      ctx.moveTo(P.x + ox, P.y + oy);
      ctx.lineTo(Q.x + ox, Q.y + oy);
      ctx.lineTo(Q.x - ox, Q.y - oy);
      ctx.lineTo(P.x - ox, P.y - oy);
      ctx.closePath();
      ctx.fill();
    },
  },
  "energy-streams": {
    extent: (look, d, w) => look.streamAmplitude * Math.abs(d) + w / 2,
    normal: true,
    segment(ctx, { s, P, Q, d, w, A, nx, ny }, look, triple, T) {
      const k = Math.sin(0.3 * s + T / 200) * look.streamAmplitude * d;
      ctx.strokeStyle = rgba(triple, look.streamAlpha * A);
      ctx.lineWidth = w;
      ctx.lineCap = "round";
      strokeLine(ctx, P.x + nx * k, P.y + ny * k, Q.x + nx * k, Q.y + ny * k);
    },
  },
  "plasma-bolt": {
    extent: (look, d, w) => look.boltAmplitude * Math.abs(d) + 1.25 * w,
    normal: true,
    segment(ctx, { s, P, Q, d, w, A, nx, ny }, look, triple, T) {
      const k1 = Math.sin(1.7 * s + T / look.boltPeriod) * look.boltAmplitude * d;
      ctx.strokeStyle = rgba(triple, 0.5 * A);
      ctx.lineWidth = 2.5 * w;
      ctx.lineCap = "round";
      strokeLine(ctx, P.x + nx * k1, P.y + ny * k1, Q.x + nx * k1, Q.y + ny * k1);
      const k2 = Math.cos(2.3 * s + T / 55) * look.boltCoreAmplitude * d;
      ctx.strokeStyle = rgba(WHITE, look.boltCoreAlpha * A);
      ctx.lineWidth = look.boltCoreWidth * w;
      strokeLine(ctx, P.x + nx * k2, P.y + ny * k2, Q.x + nx * k2, Q.y + ny * k2);
    },
  },
  "glowing-orbs": {
    extent: (look, _d, w) => look.orbReach * w,
    normal: false,
    glowStops: (look) => look.orbStops,
    glowOf({ Q, w, A }, look, _T, out) {
      out.x = Q.x;
      out.y = Q.y;
      out.radius = look.orbReach * w;
      out.alpha = look.orbAlpha * A;
    },
  },
  shockwave: {
    extent: (_look, d, w) => shockwaveRadius(w, d) + Math.max(0.5, 0.6 * w) / 2,
    normal: false,
    glowStops: (look) => (look.shockwaveGlow ? SHOCKWAVE_STOPS : null),
    glowOf({ Q, d, w, A }, _look, _T, out) {
      out.x = Q.x;
      out.y = Q.y;
      out.radius = 0.8 * shockwaveRadius(w, d);
      out.alpha = 0.5 * A;
    },
    prepare(ctx, triple) {
      ctx.strokeStyle = rgba(triple, 1);
    },
    segment(ctx, { Q, d, w, A }) {
      ctx.globalAlpha = unitAlpha(0.5 * A);
      ctx.lineWidth = Math.max(0.5, 0.6 * w);
      ctx.beginPath();
      ctx.arc(Q.x, Q.y, shockwaveRadius(w, d), 0, TAU);
      ctx.stroke();
    },
  },
  fireflies: {
    extent: (_look, _d, w) => 1.8 * w,
    normal: false,
    glowStops: () => FIREFLY_STOPS,
    glowOf({ s, Q, w, A }, look, T, out) {
      out.x = Q.x;
      out.y = Q.y;
      out.radius = 1.8 * w;
      out.alpha = A * blinkOf(s, look, T) * 0.8;
    },
    prepare(ctx) {
      ctx.fillStyle = rgba(WHITE, 1);
    },
    segment(ctx, { s, Q, w, A }, look, _triple, T) {
      ctx.globalAlpha = unitAlpha(0.6 * A * blinkOf(s, look, T) * 0.8);
      ctx.beginPath();
      ctx.arc(Q.x, Q.y, Math.max(0, 0.36 * w), 0, TAU);
      ctx.fill();
    },
  },
  spiral: {
    extent: (_look, d, w) => Math.abs(w * (1 + 2 * d)) + w,
    normal: false,
    glowStops: () => SPIRAL_STOPS,
    glowOf({ s, Q, d, w, A }, _look, T, out) {
      const phi = 0.5 * s + T / 400;
      const rr = w * (1 + 2 * d);
      out.x = Q.x + Math.cos(phi) * rr;
      out.y = Q.y + Math.sin(phi) * rr;
      out.radius = w;
      out.alpha = A;
    },
    prepare(ctx, triple) {
      ctx.strokeStyle = rgba(triple, 1);
      ctx.lineWidth = 0.5;
    },
    segment(ctx, { s, P, Q, d, w, A }, _look, _triple, T) {
      const phi = 0.5 * s + T / 400;
      const rr = w * (1 + 2 * d);
      ctx.globalAlpha = unitAlpha(0.3 * A);
      strokeLine(ctx, P.x, P.y, Q.x + Math.cos(phi) * rr, Q.y + Math.sin(phi) * rr);
    },
  },
};

// An unknown mode draws as lines.
function modeOf(name: string): TrailMode {
  return Object.hasOwn(MODES, name) ? MODES[name] : LINES;
}

// A ring grows as its segment fades; a fade above 4/3 (a fade curve below
// -2/3) would give a negative radius, which a canvas refuses with an exception.
export function shockwaveRadius(w: number, d: number): number {
  return Math.max(0, w * (1 + 3 * (1 - d)));
}

// How far a segment's drawing reaches from its point on the overlay (logical
// px), by mode: the offsets, radii and half stroke widths its drawing uses.
// Used to find the part of the canvas a trail covers.
export function segmentExtent(mode: string, d: number, w: number): number {
  return modeOf(mode).extent(OVERLAY_LOOK, d, w);
}

// The farthest any segment of an n-point trail reaches from its point.
export function trailExtent(config: DrawConfig, n: number): number {
  let extent = 0;
  // The widest a point's speed can make a segment.
  const speed = config.velocityThickness ? 400 : 0;
  for (let s = 1; s < n; s++) {
    const d = segmentFade(s / n, config.trailFadeCurve);
    const w = segmentWidth(d, config.trailWidth, config.velocityThickness, speed);
    const e = segmentExtent(config.renderMode, d, w);
    if (!(e <= extent)) extent = e;
  }
  return extent;
}

// How far the orb's glow, body, comet tail and speed ring reach from its centre.
export function orbExtent(config: DrawConfig, masterScale: number): number {
  const n =
    Math.abs(config.orbRadius * masterScale) *
    (config.breathing ? 1 + Math.abs(config.breathDepth) : 1);
  const glow = n * Math.abs(2.5 + 2 * config.bloomStrength);
  const comet = config.cometMode ? Math.max(80, 0.8 * n) : 0;
  return Math.max(glow, 1.5 * n + 1, comet);
}

const SEGMENT: Segment = {
  s: 0,
  P: { x: 0, y: 0, speed: 0 },
  Q: { x: 0, y: 0, speed: 0 },
  d: 0,
  w: 0,
  A: 0,
  nx: 0,
  ny: 0,
};
const GLOW: Glow = { x: 0, y: 0, radius: 0, alpha: 0 };

// Fills in SEGMENT for segment s of the trail.
function segmentAt(
  pts: readonly TrailPointLike[],
  s: number,
  config: DrawConfig,
  look: TrailLook,
  base: number,
  normal: boolean,
): Segment {
  const seg = SEGMENT;
  const P = pts[s - 1];
  const Q = pts[s];
  const d = segmentFade(s / pts.length, config.trailFadeCurve);
  seg.s = s;
  seg.P = P;
  seg.Q = Q;
  seg.d = d;
  seg.w = look.width(d, config, Q.speed);
  seg.A = d * base;
  if (normal) {
    const ex = Q.x - P.x;
    const ey = Q.y - P.y;
    const len = Math.hypot(ex, ey) || 0.001;
    seg.nx = -ey / len;
    seg.ny = ex / len;
  }
  return seg;
}

// Draws the segments of a trail (points oldest first) in its render mode, as
// `look` has the surface draw them. `sprites`, when given, draws the glows
// from pre-rendered images; it is the trail's own, as it holds its colour.
// The gradient modes draw with the additive composite mode, so their passes
// (all glows, then all strokes or cores) add up to the same picture as drawing
// segment by segment, with far fewer style changes.
export function drawTrailSegments(
  ctx: CanvasRenderingContext2D,
  pts: readonly TrailPointLike[],
  config: DrawConfig,
  look: TrailLook,
  triple: string,
  frameAlpha: number,
  T: number,
  sprites?: GlowSprites,
): void {
  const n = pts.length;
  if (n < 2) return;
  const mode = modeOf(config.renderMode);
  const base = config.opacity * frameAlpha;
  const stops = mode.glowStops?.(look) ?? null;
  if (stops !== null && mode.glowOf !== undefined) {
    ctx.fillStyle = unitGlow(ctx, triple, stops);
    const origin = ctx.getTransform();
    const scale = sprites === undefined ? 0 : uniformScale(origin);
    if (scale > 0) {
      sprites?.use(triple, stops);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    const g = GLOW;
    for (let s = 1; s < n; s++) {
      mode.glowOf(segmentAt(pts, s, config, look, base, false), look, T, g);
      drawGlow(ctx, origin, sprites, scale, g.x, g.y, g.radius, g.alpha);
    }
    ctx.setTransform(origin);
    ctx.globalAlpha = 1;
  }
  if (mode.segment === undefined) return;
  mode.prepare?.(ctx, triple);
  for (let s = 1; s < n; s++) {
    mode.segment(ctx, segmentAt(pts, s, config, look, base, mode.normal), look, triple, T);
  }
  ctx.globalAlpha = 1;
}

// The overlay's trail.
export function renderTrail(
  ctx: CanvasRenderingContext2D,
  state: DrawState,
  config: DrawConfig,
  triple: string,
  frameAlpha: number,
  now: number,
  sprites?: GlowSprites,
): void {
  drawTrailSegments(ctx, state.trail, config, OVERLAY_LOOK, triple, frameAlpha, now, sprites);
}

export function renderParticles(
  ctx: CanvasRenderingContext2D,
  state: DrawState,
  config: DrawConfig,
  triple: string,
  frameAlpha: number,
): void {
  // One colour text for the cloud; each particle's alpha goes to globalAlpha.
  const k = config.opacity * frameAlpha * 0.6;
  ctx.fillStyle = rgba(triple, 1);
  for (const p of state.particles) {
    ctx.globalAlpha = unitAlpha(p.life * k);
    ctx.beginPath();
    ctx.arc(p.x, p.y, Math.max(0, p.size * p.life), 0, TAU);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
}

// A comet's tail: a triangle from the orb's sides, `halfWidth` either side of
// (x, y), to a tip `length` behind it along the unit direction (ux, uy), fading
// from `alpha` to nothing.
export function fillCometTail(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  ux: number,
  uy: number,
  length: number,
  halfWidth: number,
  triple: string,
  alpha: number,
): void {
  const tipX = x - ux * length;
  const tipY = y - uy * length;
  const tail = ctx.createLinearGradient(x, y, tipX, tipY);
  tail.addColorStop(0, rgba(triple, alpha));
  tail.addColorStop(1, rgba(triple, 0));
  ctx.fillStyle = tail;
  ctx.beginPath();
  ctx.moveTo(x - uy * halfWidth, y + ux * halfWidth);
  ctx.lineTo(tipX, tipY);
  ctx.lineTo(x + uy * halfWidth, y - ux * halfWidth);
  ctx.closePath();
  ctx.fill();
}

// What a surface changes in the orb's drawing: its size, whether it breathes,
// its glow's reach and strength, its body's stops and its comet tail.
export interface OrbLook {
  // The orb's radius as a part of the configured one.
  radius: number;
  breathes: boolean;
  // The glow reaches this many radii, plus twice the bloom strength.
  glowReach: number;
  // Parts of the configured glow intensity and of the orb's alpha in the glow.
  glowIntensity: number;
  glowAlpha: number;
  // The body's white centre, its colour stop at `bodyStop` and its rim.
  coreAlpha: number;
  bodyStop: number;
  bodyAlpha: number;
  rimAlpha: number;
  cometAlpha: number;
  // The longest tail a fast orb draws (logical px).
  cometMax: number;
}

export const OVERLAY_ORB: Readonly<OrbLook> = Object.freeze({
  radius: 1,
  breathes: true,
  glowReach: 2.5,
  glowIntensity: 1,
  glowAlpha: 0.8,
  coreAlpha: 0.9,
  bodyStop: 0.18,
  bodyAlpha: 0.95,
  rimAlpha: 0.18,
  cometAlpha: 0.5,
  cometMax: 80,
});

// The live strip's orb: half the size, a softer glow, a shorter tail.
export const LIVE_ORB: Readonly<OrbLook> = Object.freeze({
  ...OVERLAY_ORB,
  radius: 0.5,
  glowIntensity: 0.75,
  cometMax: 40,
});

// A card's orb: small, still, its body fading to nothing at the rim.
export const CARD_ORB: Readonly<OrbLook> = Object.freeze({
  radius: 0.22,
  breathes: false,
  glowReach: 2,
  glowIntensity: 1,
  glowAlpha: 0.5,
  coreAlpha: 0.8,
  bodyStop: 0.2,
  bodyAlpha: 0.9,
  rimAlpha: 0,
  cometAlpha: 0.4,
  cometMax: 20,
});

export type OrbConfig = Pick<
  DrawConfig,
  "orbRadius" | "glowIntensity" | "bloomStrength" | "breathing" | "breathSpeed" | "breathDepth"
>;

// The orb's radius at time t (ms) as `look` draws it, `masterScale` times.
export function orbLookRadius(
  config: OrbConfig,
  look: OrbLook,
  masterScale: number,
  t: number,
): number {
  let n = config.orbRadius * (masterScale * look.radius);
  if (look.breathes && config.breathing) {
    n *= 1 + Math.sin((t / 1000) * config.breathSpeed * TAU) * config.breathDepth;
  }
  return n;
}

// Where and how an orb is drawn: centre, radius, alpha and speed, and its comet
// tail, if any, along the unit direction (ux, uy). One record is reused.
export interface OrbPose {
  x: number;
  y: number;
  radius: number;
  alpha: number;
  speed: number;
  comet: boolean;
  ux: number;
  uy: number;
  length: number;
}

const POSE: OrbPose = {
  x: 0,
  y: 0,
  radius: 0,
  alpha: 0,
  speed: 0,
  comet: false,
  ux: 0,
  uy: 0,
  length: 0,
};

// Fills the shared pose for an orb moving at (vx, vy), its tail behind it.
export function movingOrb(
  look: OrbLook,
  x: number,
  y: number,
  radius: number,
  alpha: number,
  vx: number,
  vy: number,
  speed: number,
  comet: boolean,
): OrbPose {
  const v = speed || 0.001;
  POSE.x = x;
  POSE.y = y;
  POSE.radius = radius;
  POSE.alpha = alpha;
  POSE.speed = speed;
  POSE.comet = comet;
  POSE.ux = vx / v;
  POSE.uy = vy / v;
  POSE.length = Math.min(cometLength(speed), look.cometMax);
  return POSE;
}

// The orb: its glow, its body, its comet tail and its speed ring.
export function drawOrb(
  ctx: CanvasRenderingContext2D,
  look: OrbLook,
  config: OrbConfig,
  triple: string,
  pose: OrbPose,
): void {
  const { x, y, alpha: a } = pose;
  const n = pose.radius;

  const glowRadius = Math.max(0, n * (look.glowReach + 2 * config.bloomStrength));
  const glow = ctx.createRadialGradient(x, y, 0, x, y, glowRadius);
  glow.addColorStop(
    0,
    rgba(triple, config.glowIntensity * look.glowIntensity * look.glowAlpha * a),
  );
  glow.addColorStop(1, rgba(triple, 0));
  fillCircle(ctx, x, y, glowRadius, glow);

  const body = ctx.createRadialGradient(x - 0.2 * n, y - 0.2 * n, 0, x, y, Math.max(0, n));
  body.addColorStop(0, rgba(WHITE, look.coreAlpha * a));
  body.addColorStop(look.bodyStop, rgba(triple, look.bodyAlpha * a));
  body.addColorStop(1, rgba(triple, look.rimAlpha * a));
  fillCircle(ctx, x, y, n, body);

  if (pose.comet) {
    fillCometTail(ctx, x, y, pose.ux, pose.uy, pose.length, 0.8 * n, triple, look.cometAlpha * a);
  }

  const ring = speedRing(n, pose.speed);
  if (ring) {
    ctx.strokeStyle = rgba(triple, ring.alpha * a);
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.arc(x, y, Math.max(0, ring.radius), 0, TAU);
    ctx.stroke();
  }
}

// The overlay's orb.
export function renderOrb(
  ctx: CanvasRenderingContext2D,
  state: DrawState,
  config: DrawConfig,
  triple: string,
  masterScale: number,
  frameAlpha: number,
  speed: number,
  t: number,
): void {
  const look = OVERLAY_ORB;
  const pose = movingOrb(
    look,
    state.orbX,
    state.orbY,
    orbLookRadius(config, look, masterScale, t),
    config.opacity * frameAlpha,
    state.orbVx,
    state.orbVy,
    speed,
    config.cometMode,
  );
  drawOrb(ctx, look, config, triple, pose);
}

const TETHER_DASH = [4, 6];
const NO_DASH: number[] = [];

export function renderTether(
  ctx: CanvasRenderingContext2D,
  cursorX: number,
  cursorY: number,
  state: DrawState,
  triple: string,
): void {
  ctx.strokeStyle = rgba(triple, 0.25);
  ctx.lineWidth = 1;
  ctx.setLineDash(TETHER_DASH);
  strokeLine(ctx, cursorX, cursorY, state.orbX, state.orbY);
  ctx.setLineDash(NO_DASH);
}

export function renderAnchor(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  triple: string,
): void {
  ctx.strokeStyle = rgba(triple, 0.55);
  ctx.lineWidth = 1.2;
  ctx.beginPath();
  ctx.moveTo(x - 4, y);
  ctx.lineTo(x + 4, y);
  ctx.moveTo(x, y - 4);
  ctx.lineTo(x, y + 4);
  ctx.stroke();
}
