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
  let n = config.orbRadius * masterScale;
  if (config.breathing) {
    n *= 1 + Math.sin((t / 1000) * config.breathSpeed * TAU) * config.breathDepth;
  }
  return n;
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

// The gradient modes draw with the additive composite mode, so their passes
// (all glows, then all strokes or cores) add up to the same picture as drawing
// segment by segment, with far fewer style changes.
function renderGradientTrail(
  ctx: CanvasRenderingContext2D,
  pts: readonly TrailPointLike[],
  config: DrawConfig,
  triple: string,
  frameAlpha: number,
  T: number,
  sprites: GlowSprites | undefined,
): void {
  const n = pts.length;
  const mode = config.renderMode;
  const base = config.opacity * frameAlpha;
  const curve = config.trailFadeCurve;
  const stops =
    mode === "glowing-orbs"
      ? GLOWING_ORB_STOPS
      : mode === "shockwave"
        ? SHOCKWAVE_STOPS
        : mode === "fireflies"
          ? FIREFLY_STOPS
          : SPIRAL_STOPS;
  ctx.fillStyle = unitGlow(ctx, triple, stops);
  const origin = ctx.getTransform();
  const scale = sprites === undefined ? 0 : uniformScale(origin);
  if (scale > 0) {
    sprites?.use(triple, stops);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }
  for (let s = 1; s < n; s++) {
    const Q = pts[s];
    const d = segmentFade(s / n, curve);
    const w = segmentWidth(d, config.trailWidth, config.velocityThickness, Q.speed);
    const A = d * base;
    switch (mode) {
      case "glowing-orbs":
        drawGlow(ctx, origin, sprites, scale, Q.x, Q.y, 1.2 * w, A);
        break;
      case "shockwave":
        drawGlow(ctx, origin, sprites, scale, Q.x, Q.y, 0.8 * shockwaveRadius(w, d), 0.5 * A);
        break;
      case "fireflies": {
        const blink = 0.4 + 0.6 * Math.abs(Math.sin(0.7 * s + T / 300));
        drawGlow(ctx, origin, sprites, scale, Q.x, Q.y, 1.8 * w, A * blink * 0.8);
        break;
      }
      default: {
        const phi = 0.5 * s + T / 400;
        const rr = w * (1 + 2 * d);
        const cx = Q.x + Math.cos(phi) * rr;
        const cy = Q.y + Math.sin(phi) * rr;
        drawGlow(ctx, origin, sprites, scale, cx, cy, w, A);
      }
    }
  }
  ctx.setTransform(origin);
  if (mode === "glowing-orbs") {
    ctx.globalAlpha = 1;
    return;
  }
  if (mode === "fireflies") ctx.fillStyle = rgba(WHITE, 1);
  else ctx.strokeStyle = rgba(triple, 1);
  if (mode === "spiral") ctx.lineWidth = 0.5;
  for (let s = 1; s < n; s++) {
    const Q = pts[s];
    const d = segmentFade(s / n, curve);
    const w = segmentWidth(d, config.trailWidth, config.velocityThickness, Q.speed);
    const A = d * base;
    switch (mode) {
      case "shockwave":
        ctx.globalAlpha = unitAlpha(0.5 * A);
        ctx.lineWidth = Math.max(0.5, 0.6 * w);
        ctx.beginPath();
        ctx.arc(Q.x, Q.y, shockwaveRadius(w, d), 0, TAU);
        ctx.stroke();
        break;
      case "fireflies": {
        const blink = 0.4 + 0.6 * Math.abs(Math.sin(0.7 * s + T / 300));
        ctx.globalAlpha = unitAlpha(0.6 * A * blink * 0.8);
        ctx.beginPath();
        ctx.arc(Q.x, Q.y, Math.max(0, 0.36 * w), 0, TAU);
        ctx.fill();
        break;
      }
      default: {
        const P = pts[s - 1];
        const phi = 0.5 * s + T / 400;
        const rr = w * (1 + 2 * d);
        ctx.globalAlpha = unitAlpha(0.3 * A);
        strokeLine(ctx, P.x, P.y, Q.x + Math.cos(phi) * rr, Q.y + Math.sin(phi) * rr);
      }
    }
  }
  ctx.globalAlpha = 1;
}

// A ring grows as its segment fades; a fade above 4/3 (a fade curve below
// -2/3) would give a negative radius, which a canvas refuses with an exception.
export function shockwaveRadius(w: number, d: number): number {
  return Math.max(0, w * (1 + 3 * (1 - d)));
}

function isGradientMode(mode: string): boolean {
  return (
    mode === "glowing-orbs" || mode === "shockwave" || mode === "fireflies" || mode === "spiral"
  );
}

// How far a segment's drawing reaches from its point (logical px), by mode:
// the offsets, radii and half stroke widths that renderTrail draws with. Used
// to find the part of the canvas a trail covers.
export function segmentExtent(mode: string, d: number, w: number): number {
  const ad = Math.abs(d);
  switch (mode) {
    case "dots":
      return 0.8 * w;
    case "ribbon":
      return 1.5 * w;
    case "energy-streams":
      return 3 * ad + w / 2;
    case "glowing-orbs":
      return 1.2 * w;
    case "plasma-bolt":
      return 4 * ad + 1.25 * w;
    case "shockwave":
      return shockwaveRadius(w, d) + Math.max(0.5, 0.6 * w) / 2;
    case "fireflies":
      return 1.8 * w;
    case "spiral":
      return Math.abs(w * (1 + 2 * d)) + w;
    default:
      return w / 2;
  }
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

// `sprites`, when given, draws the gradient modes' glows from pre-rendered
// images; it is the trail's own, as it holds the trail's colour.
export function renderTrail(
  ctx: CanvasRenderingContext2D,
  state: DrawState,
  config: DrawConfig,
  triple: string,
  frameAlpha: number,
  now: number,
  sprites?: GlowSprites,
): void {
  const pts = state.trail;
  const n = pts.length;
  if (n < 2) return;
  const mode = config.renderMode;
  const T = now;
  if (isGradientMode(mode)) {
    renderGradientTrail(ctx, pts, config, triple, frameAlpha, T, sprites);
    return;
  }
  for (let s = 1; s < n; s++) {
    const P = pts[s - 1];
    const Q = pts[s];
    const d = segmentFade(s / n, config.trailFadeCurve);
    const w = segmentWidth(d, config.trailWidth, config.velocityThickness, Q.speed);
    const A = d * config.opacity * frameAlpha;
    const ex = Q.x - P.x;
    const ey = Q.y - P.y;
    const len = Math.hypot(ex, ey) || 0.001;
    const nx = -ey / len;
    const ny = ex / len;
    switch (mode) {
      case "dots":
        fillCircle(ctx, Q.x, Q.y, 0.8 * w, rgba(triple, 0.8 * A));
        break;
      case "ribbon": {
        const ox = nx * 1.5 * w;
        const oy = ny * 1.5 * w;
        ctx.fillStyle = rgba(triple, 0.6 * A);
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
        const k = Math.sin(0.3 * s + T / 200) * 3 * d;
        ctx.strokeStyle = rgba(triple, 0.7 * A);
        ctx.lineWidth = w;
        ctx.lineCap = "round";
        strokeLine(ctx, P.x + nx * k, P.y + ny * k, Q.x + nx * k, Q.y + ny * k);
        break;
      }
      case "plasma-bolt": {
        const k1 = Math.sin(1.7 * s + T / 80) * 4 * d;
        ctx.strokeStyle = rgba(triple, 0.5 * A);
        ctx.lineWidth = 2.5 * w;
        ctx.lineCap = "round";
        strokeLine(ctx, P.x + nx * k1, P.y + ny * k1, Q.x + nx * k1, Q.y + ny * k1);
        const k2 = Math.cos(2.3 * s + T / 55) * 3 * d;
        ctx.strokeStyle = rgba(WHITE, 0.6 * A);
        ctx.lineWidth = 0.8 * w;
        strokeLine(ctx, P.x + nx * k2, P.y + ny * k2, Q.x + nx * k2, Q.y + ny * k2);
        break;
      }
      default:
        ctx.strokeStyle = rgba(triple, 0.8 * A);
        ctx.lineWidth = w;
        ctx.lineCap = "round";
        strokeLine(ctx, P.x, P.y, Q.x, Q.y);
    }
  }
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
  const a = config.opacity * frameAlpha;
  const x = state.orbX;
  const y = state.orbY;
  const n = orbRadiusAt(config, masterScale, t);

  const glowRadius = Math.max(0, n * (2.5 + 2 * config.bloomStrength));
  const glow = ctx.createRadialGradient(x, y, 0, x, y, glowRadius);
  glow.addColorStop(0, rgba(triple, config.glowIntensity * 0.8 * a));
  glow.addColorStop(1, rgba(triple, 0));
  fillCircle(ctx, x, y, glowRadius, glow);

  const body = ctx.createRadialGradient(x - 0.2 * n, y - 0.2 * n, 0, x, y, Math.max(0, n));
  body.addColorStop(0, rgba(WHITE, 0.9 * a));
  body.addColorStop(0.18, rgba(triple, 0.95 * a));
  body.addColorStop(1, rgba(triple, 0.18 * a));
  fillCircle(ctx, x, y, n, body);

  if (config.cometMode) {
    const v = speed || 0.001;
    fillCometTail(
      ctx,
      x,
      y,
      state.orbVx / v,
      state.orbVy / v,
      cometLength(speed),
      0.8 * n,
      triple,
      0.5 * a,
    );
  }

  const ring = speedRing(n, speed);
  if (ring) {
    ctx.strokeStyle = rgba(triple, ring.alpha * a);
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.arc(x, y, Math.max(0, ring.radius), 0, TAU);
    ctx.stroke();
  }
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
