// Click and time effects: random bursts, persistent dots, gravity wells,
// echoes, afterimages and nexus links. The rules live here as plain functions
// and one small class with an injectable random source; drawing takes a 2D
// context and touches no simulation state beyond the motion step it is given.
import { mixColors, toRgbTriple } from "../shared/colour";
import { FrozenStack, type StackImage } from "./frozen-stack";
import { fillCircle, rgba } from "../shared/draw";
import {
  createCanvasSurface,
  GlowSprites,
  uniformScale,
  type GlowStop,
} from "../shared/glow-sprites";
import type { BurstParticle } from "../shared/trail";

export type Random = () => number;

export interface Point {
  x: number;
  y: number;
}

// A moving, fading speck: burst sparks and persistent dots share the burst
// pool's record.
export type Mote = BurstParticle;

export interface MotePool {
  acquire(): Mote;
  release(record: Mote): void;
}

export interface GravityWell {
  x: number;
  y: number;
  strength: number;
  life: number;
  maxLife: number;
}

// A frozen copy of a trail. Its points never change after capture, so the
// path built from them on its first drawing is kept and drawn again each frame.
export interface Echo {
  points: Point[];
  age: number;
  maxAge: number;
  path?: Path2D;
}

export interface Afterimage {
  points: Point[];
  age: number;
  path?: Path2D;
}

export interface OrbBody {
  orbX: number;
  orbY: number;
  orbVx: number;
  orbVy: number;
}

export interface EffectTrailState extends OrbBody {
  trail: Point[];
  echoes: Echo[];
  afterimages: Afterimage[];
  lastBurstTime: number;
  lastEchoTime: number;
  lastAfterimageTime: number;
}

export interface EffectConfig {
  randomBursts: boolean;
  burstFrequency: number;
  gravityWell: boolean;
  gravityWellStrength: number;
  trailEcho: boolean;
  trailEchoInterval: number;
  afterimages: boolean;
  afterimageCount: number;
  nexusMode: boolean;
  colorPrimary: string;
  opacity: number;
  trailWidth: number;
}

export const MOTE_DRAG = 0.94;
export const MOTE_FALL = 30;
export const WELL_LIFE_S = 2;
export const ECHO_LIFE_S = 2;
export const MAX_ECHOES = 3;
export const AFTERIMAGE_LIFE_FRAMES = 60;
const ECHO_WIDTH = 1.5;
export const WELL_COLOUR = "168, 85, 247";
// Clicks add dots and wells even while the overlay is faded out, when nothing
// ages them; these bounds keep a long time switched off from piling up records
// that would all land in the first frame back. The oldest go first.
export const MAX_PERSIST_DOTS = 1200;
export const MAX_GRAVITY_WELLS = 100;

export function burstInterval(burstFrequency: number): number {
  return 1000 / (0.5 + 4 * burstFrequency);
}

export function afterimageSpacing(afterimageCount: number): number {
  return 80 / Math.max(1, afterimageCount);
}

export function nexusAlpha(dist: number): number {
  return Math.max(0, 0.22 - dist / 900);
}

// One frame of a mote's motion; the drag applies once per frame whatever its
// length. Returns whether the mote is still alive.
export function advanceMote(m: Mote, dt: number): boolean {
  m.x += m.vx * dt;
  m.y += m.vy * dt;
  m.vx *= MOTE_DRAG;
  m.vy *= MOTE_DRAG;
  m.vy += MOTE_FALL * dt;
  m.life -= dt / m.maxLife;
  return m.life > 0;
}

function copyPoints(points: readonly Point[]): Point[] {
  const out = new Array<Point>(points.length);
  for (let i = 0; i < points.length; i++) out[i] = { x: points[i].x, y: points[i].y };
  return out;
}

// Records an echo when one is due, then ages all echoes and drops the expired.
export function echoStep(
  state: EffectTrailState,
  config: EffectConfig,
  t: number,
  dt: number,
): void {
  if (config.trailEcho && t - state.lastEchoTime > config.trailEchoInterval * 1000) {
    state.lastEchoTime = t;
    state.echoes.push({ points: copyPoints(state.trail), age: 0, maxAge: ECHO_LIFE_S });
    while (state.echoes.length > MAX_ECHOES) state.echoes.shift();
  }
  for (let i = state.echoes.length - 1; i >= 0; i--) {
    const e = state.echoes[i];
    e.age += dt;
    if (e.age >= e.maxAge) state.echoes.splice(i, 1);
  }
}

export function updateAfterimages(state: EffectTrailState, config: EffectConfig, t: number): void {
  if (
    config.afterimages &&
    t - state.lastAfterimageTime > afterimageSpacing(config.afterimageCount)
  ) {
    state.lastAfterimageTime = t;
    state.afterimages.push({ points: copyPoints(state.trail), age: 0 });
    while (state.afterimages.length > 0 && state.afterimages.length > config.afterimageCount) {
      state.afterimages.shift();
    }
  }
  for (let i = state.afterimages.length - 1; i >= 0; i--) {
    const a = state.afterimages[i];
    a.age += 1;
    if (a.age > AFTERIMAGE_LIFE_FRAMES) state.afterimages.splice(i, 1);
  }
}

// Resolving a colour text can go through a canvas context; bursts and dots
// repeat the same few texts every frame, so their triples are remembered.
const tripleCache = new Map<string, string>();
export function cachedTriple(colour: string): string {
  let triple = tripleCache.get(colour);
  if (triple === undefined) {
    if (tripleCache.size > 256) tripleCache.clear();
    triple = toRgbTriple(colour);
    tripleCache.set(colour, triple);
  }
  return triple;
}

// The page-wide effects that belong to no trail: sparks, dots and wells.
export class EffectLayer {
  readonly burstParticles: Mote[] = [];
  readonly persistDots: Mote[] = [];
  readonly gravityWells: GravityWell[] = [];

  constructor(
    private readonly pool: MotePool,
    private readonly random: Random = Math.random,
    // Wells are all of one colour: their glows are kept as images by size.
    public wellSprites = new GlowSprites(
      WELL_SPRITE_STEPS,
      WELL_SPRITE_MAX_RADIUS,
      createCanvasSurface,
      rgba,
    ),
  ) {}

  updateBursts(state: EffectTrailState, config: EffectConfig, t: number, colour: string): void {
    if (!config.randomBursts) return;
    if (!(t - state.lastBurstTime > burstInterval(config.burstFrequency))) return;
    state.lastBurstTime = t;
    const r = this.random;
    const count = 6 + Math.floor(r() * 10);
    for (let i = 0; i < count; i++) {
      const angle = r() * Math.PI * 2;
      const speed = 50 + r() * 150;
      const p = this.pool.acquire();
      p.x = state.orbX;
      p.y = state.orbY;
      p.vx = Math.cos(angle) * speed;
      p.vy = Math.sin(angle) * speed;
      p.life = 1;
      p.maxLife = 0.4 + r() * 0.6;
      p.size = 1 + r() * 4;
      p.color = colour;
      this.burstParticles.push(p);
    }
  }

  addPersistDots(x: number, y: number, colour: string, count: number): void {
    const r = this.random;
    for (let e = 0; e < count; e++) {
      const angle = ((Math.PI * 2) / count) * e + r() * 0.3;
      const speed = 40 + r() * 80;
      const maxLife = 0.6 + r() * 0.4;
      const size = 2 + r() * 4;
      this.persistDots.push({
        x,
        y,
        vx: Math.cos(angle) * speed,
        vy: Math.sin(angle) * speed,
        life: 1,
        maxLife,
        size,
        color: colour,
      });
    }
    dropOldest(this.persistDots, MAX_PERSIST_DOTS);
  }

  addGravityWell(x: number, y: number, strength: number): void {
    this.gravityWells.push({ x, y, strength, life: 1, maxLife: WELL_LIFE_S });
    dropOldest(this.gravityWells, MAX_GRAVITY_WELLS);
  }

  applyGravityWells(state: OrbBody, config: EffectConfig, dt: number): void {
    if (!config.gravityWell) return;
    for (const w of this.gravityWells) {
      const dx = w.x - state.orbX;
      const dy = w.y - state.orbY;
      const dist = Math.hypot(dx, dy) || 0.001;
      const pull = (w.strength * w.life * 200) / (dist + 50);
      const k = (pull * dt * config.gravityWellStrength) / dist;
      state.orbVx += dx * k;
      state.orbVy += dy * k;
    }
  }

  updateGravityWells(dt: number): void {
    const wells = this.gravityWells;
    for (let i = wells.length - 1; i >= 0; i--) {
      const w = wells[i];
      w.life -= dt / w.maxLife;
      if (w.life <= 0) wells.splice(i, 1);
    }
  }

  // Moves the sparks one frame and returns the dead ones to the pool.
  advanceBursts(dt: number): void {
    const list = this.burstParticles;
    for (let i = list.length - 1; i >= 0; i--) {
      const p = list[i];
      if (!advanceMote(p, dt)) {
        list.splice(i, 1);
        this.pool.release(p);
      }
    }
  }

  drawBursts(ctx: CanvasRenderingContext2D): void {
    const list = this.burstParticles;
    for (let i = list.length - 1; i >= 0; i--) {
      const p = list[i];
      fillCircle(ctx, p.x, p.y, p.size * p.life, rgba(cachedTriple(p.color), p.life * 0.7));
    }
  }

  renderBursts(ctx: CanvasRenderingContext2D, dt: number): void {
    this.advanceBursts(dt);
    this.drawBursts(ctx);
  }

  advancePersistDots(dt: number): void {
    const list = this.persistDots;
    for (let i = list.length - 1; i >= 0; i--) {
      if (!advanceMote(list[i], dt)) list.splice(i, 1);
    }
  }

  drawPersistDots(ctx: CanvasRenderingContext2D): void {
    const list = this.persistDots;
    for (let i = list.length - 1; i >= 0; i--) {
      const d = list[i];
      fillCircle(ctx, d.x, d.y, d.size * d.life, rgba(cachedTriple(d.color), d.life * 0.6));
    }
  }

  renderPersistDots(ctx: CanvasRenderingContext2D, dt: number): void {
    this.advancePersistDots(dt);
    this.drawPersistDots(ctx);
  }

  // Copies each well's glow from its sprite at whole backing-store pixels when
  // the transform allows, else fills the gradient.
  renderGravityWells(ctx: CanvasRenderingContext2D): void {
    if (this.gravityWells.length === 0) return;
    const origin = ctx.getTransform();
    const scale = uniformScale(origin);
    const sprites = this.wellSprites;
    if (scale > 0) {
      sprites.use(WELL_COLOUR, WELL_STOPS);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    for (const w of this.gravityWells) {
      const radius = wellRadius(w.life);
      const a = w.life * 0.15;
      if (scale > 0) {
        const x = scale * w.x + origin.e;
        const y = scale * w.y + origin.f;
        if (sprites.draw(ctx, x, y, scale * radius, a)) continue;
        ctx.setTransform(origin);
      }
      ctx.globalAlpha = 1;
      const g = ctx.createRadialGradient(w.x, w.y, 0, w.x, w.y, radius);
      g.addColorStop(0, rgba("255, 255, 255", a * 0.5));
      g.addColorStop(0.5, rgba(WELL_COLOUR, a));
      g.addColorStop(1, `rgba(${WELL_COLOUR}, 0)`);
      fillCircle(ctx, w.x, w.y, radius, g);
      if (scale > 0) ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    if (scale > 0) ctx.setTransform(origin);
    ctx.globalAlpha = 1;
  }
}

// A well's glow at alpha 1; the well's alpha is applied when it is copied.
const WELL_STOPS: readonly GlowStop[] = [
  [0, 0.5, "255, 255, 255"],
  [0.5, 1],
  [1, 0],
];
// Well glows come in sizes 2 backing-store pixels apart, up to a radius that
// covers the largest well at a device pixel ratio of 2.
const WELL_SPRITE_STEPS = 0.5;
const WELL_SPRITE_MAX_RADIUS = 160;

function dropOldest(list: unknown[], limit: number): void {
  if (list.length > limit) list.splice(0, list.length - limit);
}

// Radius of a well's glow at its life.
export function wellRadius(life: number): number {
  return (1 - life) * 60 + 10;
}

const hasPath2D = typeof Path2D === "function";

function strokePolyline(ctx: CanvasRenderingContext2D, points: readonly Point[]): void {
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (let i = 1; i < points.length; i++) ctx.lineTo(points[i].x, points[i].y);
  ctx.stroke();
}

// Strokes a frozen trail copy through its kept path: one call instead of one
// per point, and an engine can reuse what it derived from the same path object.
function strokeFrozen(ctx: CanvasRenderingContext2D, copy: Echo | Afterimage): void {
  if (!hasPath2D) {
    strokePolyline(ctx, copy.points);
    return;
  }
  let path = copy.path;
  if (path === undefined) {
    const points = copy.points;
    path = new Path2D();
    path.moveTo(points[0].x, points[0].y);
    for (let i = 1; i < points.length; i++) path.lineTo(points[i].x, points[i].y);
    copy.path = path;
  }
  ctx.stroke(path);
}

// How many of `count` frozen copies a frame draws at quality `level`: the
// newest, at least one. The copies cost in proportion to their number, so the
// level bounds a heavy frame only if it bounds them too.
export function copiesAtLevel(count: number, level: number): number {
  return count === 0 ? 0 : Math.min(count, Math.max(1, Math.round(count * level)));
}

export function renderEchoes(
  ctx: CanvasRenderingContext2D,
  echoes: readonly Echo[],
  triple: string,
  alpha: number,
  level = 1,
): void {
  const from = echoes.length - copiesAtLevel(echoes.length, level);
  if (from >= echoes.length) return;
  frozenCopies.length = 0;
  frozenAlphas.length = 0;
  for (let i = from; i < echoes.length; i++) {
    const e = echoes[i];
    frozenCopies.push(e);
    frozenAlphas.push((1 - e.age / e.maxAge) * alpha * 0.25);
  }
  drawFrozenStack(ctx, frozenCopies, triple, ECHO_WIDTH);
}

// Echoes and afterimages are frozen copies of a trail that mostly share their
// path; they are drawn as a stack. Its callbacks read the copies being drawn
// from here, so that drawing a frame makes no new closures.
const frozenStack = new FrozenStack();
const frozenAlphas: number[] = [];
const frozenCopies: (Echo | Afterimage)[] = [];
let frozenCtx: CanvasRenderingContext2D | undefined;
let frozenTriple = "";
let frozenWidth = 0;
const frozenColour = (a: number): string => rgba(frozenTriple, a);
const strokeOneFrozen = (copy: StackImage, a: number): void => {
  const ctx = frozenCtx as CanvasRenderingContext2D;
  ctx.strokeStyle = rgba(frozenTriple, a);
  ctx.lineWidth = frozenWidth;
  ctx.lineCap = "round";
  strokeFrozen(ctx, copy as Echo | Afterimage);
};

// Draws `copies` at `frozenAlphas` with round-capped lines `width` wide.
function drawFrozenStack(
  ctx: CanvasRenderingContext2D,
  copies: readonly (Echo | Afterimage)[],
  triple: string,
  width: number,
): void {
  frozenCtx = ctx;
  frozenTriple = triple;
  frozenWidth = width;
  // Round joins keep every corner within half the width of its point, where
  // the frame's region looks for it; a mitred corner can reach five widths out.
  ctx.lineJoin = "round";
  frozenStack.draw(ctx, copies, frozenAlphas, width, frozenColour, strokeOneFrozen);
  frozenCtx = undefined;
  ctx.lineCap = "round";
  ctx.lineJoin = "miter";
}

export function renderAfterimages(
  ctx: CanvasRenderingContext2D,
  state: EffectTrailState,
  config: EffectConfig,
  triple: string,
  frameAlpha: number,
  level = 1,
): void {
  const images = state.afterimages;
  const from = images.length - copiesAtLevel(images.length, level);
  if (from >= images.length) return;
  frozenCopies.length = 0;
  frozenAlphas.length = 0;
  for (let i = from; i < images.length; i++) {
    frozenCopies.push(images[i]);
    frozenAlphas.push(
      (1 - images[i].age / AFTERIMAGE_LIFE_FRAMES) * config.opacity * frameAlpha * 0.15,
    );
  }
  drawFrozenStack(ctx, frozenCopies, triple, 0.5 * config.trailWidth);
}

export function renderNexusLinks(
  ctx: CanvasRenderingContext2D,
  activeSlots: readonly number[],
  states: readonly OrbBody[],
  configs: readonly EffectConfig[],
  t: number,
): void {
  const nodeRadius = 2 + Math.sin(t / 300) * 1.5;
  for (let i = 0; i < activeSlots.length; i++) {
    for (let j = i + 1; j < activeSlots.length; j++) {
      const si = activeSlots[i];
      const sj = activeSlots[j];
      const a1 = states[si];
      const a2 = states[sj];
      const dist = Math.hypot(a2.orbX - a1.orbX, a2.orbY - a1.orbY) || 0.001;
      const a = nexusAlpha(dist);
      if (a <= 0) continue;
      const triple = cachedTriple(
        mixColors(configs[si].colorPrimary, configs[sj].colorPrimary, 0.5),
      );
      ctx.strokeStyle = rgba(triple, a);
      ctx.lineWidth = 1.1;
      ctx.beginPath();
      ctx.moveTo(a1.orbX, a1.orbY);
      ctx.lineTo(a2.orbX, a2.orbY);
      ctx.stroke();
      fillCircle(
        ctx,
        (a1.orbX + a2.orbX) / 2,
        (a1.orbY + a2.orbY) / 2,
        nodeRadius,
        rgba(triple, 1.5 * a),
      );
    }
  }
}
