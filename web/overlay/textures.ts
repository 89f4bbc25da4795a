// Texture overlays: faint procedural backgrounds generated at random into an
// offscreen canvas, cached, and copied under the trails every frame.

import { toRgbTriple } from "../shared/colour";
import { createCanvasSurface } from "../shared/glow-sprites";
import type { RandomSource } from "../shared/physics";
import type { TrailConfig } from "../shared/settings";

// The drawing calls the patterns need, so they can be checked without a canvas.
export type TextureContext = Pick<
  CanvasRenderingContext2D,
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "beginPath"
  | "closePath"
  | "arc"
  | "moveTo"
  | "lineTo"
  | "fill"
  | "stroke"
  | "clearRect"
  | "createRadialGradient"
  | "createLinearGradient"
>;

export interface TextureSurface {
  canvas: CanvasImageSource & { width: number; height: number };
  ctx: TextureContext;
}

export type TextureTarget = Pick<CanvasRenderingContext2D, "globalAlpha" | "drawImage">;

export interface TextureRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Creates the offscreen canvas, or null when no 2D context is available.
export type SurfaceFactory = () => TextureSurface | null;

type Pattern = (ctx: TextureContext, w: number, h: number, c: string, r: RandomSource) => void;

function dot(ctx: TextureContext, x: number, y: number, radius: number): void {
  ctx.beginPath();
  ctx.arc(x, y, radius, 0, Math.PI * 2);
  ctx.fill();
}

function starfield(ctx: TextureContext, w: number, h: number, _c: string, r: RandomSource): void {
  for (let i = 0; i < 80; i++) {
    const x = r() * w;
    const y = r() * h;
    const radius = r() * 1.5 + 0.3;
    ctx.fillStyle = `rgba(255, 255, 255, ${r() * 0.15 + 0.03})`;
    dot(ctx, x, y, radius);
  }
}

function nebulaNoise(ctx: TextureContext, w: number, h: number, c: string, r: RandomSource): void {
  for (let i = 0; i < 6; i++) {
    const x = r() * w;
    const y = r() * h;
    const radius = 80 + r() * 200;
    const g = ctx.createRadialGradient(x, y, 0, x, y, radius);
    g.addColorStop(0, `rgba(${c}, 0.04)`);
    g.addColorStop(1, `rgba(${c}, 0)`);
    ctx.fillStyle = g;
    dot(ctx, x, y, radius);
  }
}

function energyFilaments(
  ctx: TextureContext,
  w: number,
  h: number,
  c: string,
  r: RandomSource,
): void {
  ctx.strokeStyle = `rgba(${c}, 0.06)`;
  ctx.lineWidth = 0.5;
  for (let i = 0; i < 30; i++) {
    const x = r() * w;
    const y = r() * h;
    const length = 20 + r() * 80;
    const angle = r() * Math.PI * 2;
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(x + Math.cos(angle) * length, y + Math.sin(angle) * length);
    ctx.stroke();
  }
}

function constellation(
  ctx: TextureContext,
  w: number,
  h: number,
  c: string,
  r: RandomSource,
): void {
  const stars: { x: number; y: number }[] = [];
  for (let i = 0; i < 60; i++) {
    const x = r() * w;
    const y = r() * h;
    const radius = r() * 1.2 + 0.4;
    ctx.fillStyle = `rgba(255, 255, 255, ${r() * 0.12 + 0.04})`;
    dot(ctx, x, y, radius);
    stars.push({ x, y });
  }
  ctx.strokeStyle = `rgba(${c}, 0.05)`;
  ctx.lineWidth = 0.4;
  for (let i = 0; i < stars.length; i++) {
    for (let j = i + 1; j < stars.length; j++) {
      const a = stars[i];
      const b = stars[j];
      if (Math.hypot(a.x - b.x, a.y - b.y) < 120) {
        ctx.beginPath();
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
        ctx.stroke();
      }
    }
  }
}

function vortex(ctx: TextureContext, w: number, h: number, c: string): void {
  const cx = w / 2;
  const cy = h / 2;
  const halfDiagonal = Math.hypot(w, h) / 2;
  for (let i = 0; i < 120; i++) {
    const n = i / 120;
    const angle = n * Math.PI * 8;
    const distance = n * halfDiagonal;
    ctx.fillStyle = `rgba(${c}, ${(1 - n) * 0.08})`;
    dot(ctx, cx + Math.cos(angle) * distance, cy + Math.sin(angle) * distance, 1.5 - n);
  }
}

function auroraVeil(ctx: TextureContext, w: number, h: number, c: string, r: RandomSource): void {
  for (let i = 0; i < 5; i++) {
    const y0 = (i / 5) * h + r() * 40;
    const a = 30 + r() * 60;
    const q = 0.003 + r() * 0.004;
    const p = r() * Math.PI * 2;
    const g = ctx.createLinearGradient(0, y0 - a, 0, y0 + a);
    g.addColorStop(0, `rgba(${c}, 0)`);
    g.addColorStop(0.5, `rgba(${c}, ${0.04 + r() * 0.03})`);
    g.addColorStop(1, `rgba(${c}, 0)`);
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.moveTo(0, y0);
    for (let x = 0; x <= w; x += 4) ctx.lineTo(x, y0 + Math.sin(x * q + p) * a);
    ctx.lineTo(w, y0 + a);
    ctx.lineTo(0, y0 + a);
    ctx.closePath();
    ctx.fill();
  }
}

const PATTERNS: Readonly<Record<string, Pattern>> = {
  starfield,
  "nebula-noise": nebulaNoise,
  "energy-filaments": energyFilaments,
  constellation,
  vortex,
  "aurora-veil": auroraVeil,
};

export function drawTexturePattern(
  ctx: TextureContext,
  name: string,
  w: number,
  h: number,
  colourTriple: string,
  random: RandomSource = Math.random,
): void {
  if (!Object.prototype.hasOwnProperty.call(PATTERNS, name)) return;
  PATTERNS[name](ctx, w, h, colourTriple, random);
}

export const TEXTURE_ALPHA = 0.5;

// The texture is mostly empty; frames put it back only over the cells of this
// size (texture px) that any of its shapes touches, instead of copying the whole
// cleared rectangle, most of which would be transparent pixels.
export const TEXTURE_CELL = 32;
// Antialiasing and filtering reach this far (texture px) beyond a shape.
const COVERAGE_EDGE = 2;

// Which cells of a texture hold anything: every shape marks the cells under
// its bounding box (widened by half its line width for a stroke).
export class TextureCoverage {
  cols = 0;
  rows = 0;
  private cells = new Uint8Array(0);

  reset(width: number, height: number): void {
    this.cols = Math.max(0, Math.ceil(width / TEXTURE_CELL));
    this.rows = Math.max(0, Math.ceil(height / TEXTURE_CELL));
    const size = this.cols * this.rows;
    if (this.cells.length < size) this.cells = new Uint8Array(size);
    else this.cells.fill(0, 0, size);
  }

  // Marks the cells under the box; a box that is not finite marks them all.
  mark(x0: number, y0: number, x1: number, y1: number): void {
    if (!(
      Number.isFinite(x0) &&
      Number.isFinite(y0) &&
      Number.isFinite(x1) &&
      Number.isFinite(y1)
    )) {
      this.cells.fill(1, 0, this.cols * this.rows);
      return;
    }
    const c0 = Math.max(0, Math.floor(x0 / TEXTURE_CELL));
    const c1 = Math.min(this.cols - 1, Math.floor(x1 / TEXTURE_CELL));
    const r0 = Math.max(0, Math.floor(y0 / TEXTURE_CELL));
    const r1 = Math.min(this.rows - 1, Math.floor(y1 / TEXTURE_CELL));
    for (let r = r0; r <= r1; r++) this.cells.fill(1, r * this.cols + c0, r * this.cols + c1 + 1);
  }

  covered(col: number, row: number): boolean {
    return (
      col >= 0 &&
      row >= 0 &&
      col < this.cols &&
      row < this.rows &&
      this.cells[row * this.cols + col] === 1
    );
  }
}

// Passes a pattern's drawing on to the texture's context and marks the cells
// each fill or stroke covers.
class CoverageContext {
  private x0 = Infinity;
  private y0 = Infinity;
  private x1 = -Infinity;
  private y1 = -Infinity;

  constructor(
    private readonly ctx: TextureContext,
    private readonly coverage: TextureCoverage,
  ) {}

  get fillStyle(): TextureContext["fillStyle"] {
    return this.ctx.fillStyle;
  }
  set fillStyle(v: TextureContext["fillStyle"]) {
    this.ctx.fillStyle = v;
  }
  get strokeStyle(): TextureContext["strokeStyle"] {
    return this.ctx.strokeStyle;
  }
  set strokeStyle(v: TextureContext["strokeStyle"]) {
    this.ctx.strokeStyle = v;
  }
  get lineWidth(): number {
    return this.ctx.lineWidth;
  }
  set lineWidth(v: number) {
    this.ctx.lineWidth = v;
  }

  private extend(x0: number, y0: number, x1: number, y1: number): void {
    // A value that is not a number makes the box unbounded: marking it marks everything.
    if (Number.isNaN(x0 + y0 + x1 + y1)) {
      this.x0 = this.y0 = -Infinity;
      this.x1 = this.y1 = Infinity;
      return;
    }
    if (x0 < this.x0) this.x0 = x0;
    if (y0 < this.y0) this.y0 = y0;
    if (x1 > this.x1) this.x1 = x1;
    if (y1 > this.y1) this.y1 = y1;
  }

  private markPath(pad: number): void {
    if (this.x0 > this.x1 || this.y0 > this.y1) return;
    this.coverage.mark(this.x0 - pad, this.y0 - pad, this.x1 + pad, this.y1 + pad);
  }

  beginPath(): void {
    this.x0 = this.y0 = Infinity;
    this.x1 = this.y1 = -Infinity;
    this.ctx.beginPath();
  }
  closePath(): void {
    this.ctx.closePath();
  }
  moveTo(x: number, y: number): void {
    this.extend(x, y, x, y);
    this.ctx.moveTo(x, y);
  }
  lineTo(x: number, y: number): void {
    this.extend(x, y, x, y);
    this.ctx.lineTo(x, y);
  }
  arc(x: number, y: number, radius: number, start: number, end: number, ccw?: boolean): void {
    const r = Math.abs(radius);
    this.extend(x - r, y - r, x + r, y + r);
    this.ctx.arc(x, y, radius, start, end, ccw);
  }
  fill(): void {
    this.markPath(COVERAGE_EDGE);
    this.ctx.fill();
  }
  stroke(): void {
    this.markPath(Math.abs(this.ctx.lineWidth) / 2 + COVERAGE_EDGE);
    this.ctx.stroke();
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    this.ctx.clearRect(x, y, w, h);
  }
  createRadialGradient(
    x0: number,
    y0: number,
    r0: number,
    x1: number,
    y1: number,
    r1: number,
  ): CanvasGradient {
    return this.ctx.createRadialGradient(x0, y0, r0, x1, y1, r1);
  }
  createLinearGradient(x0: number, y0: number, x1: number, y1: number): CanvasGradient {
    return this.ctx.createLinearGradient(x0, y0, x1, y1);
  }
}

// The renderer's texture cache: one offscreen surface, regenerated when the
// texture name or the canvas size changes or after `markTextureDirty`.
export class TextureCache {
  private surface: TextureSurface | null = null;
  private dirty = true;
  private key = "";
  // A canvas without a 2D context will not get one later; stop asking.
  private unavailable = false;
  readonly coverage = new TextureCoverage();
  // Counts regenerations, so a caller can tell that the picture changed.
  generation = 0;

  constructor(
    private readonly createSurface: SurfaceFactory = createCanvasSurface,
    private readonly random: RandomSource = Math.random,
  ) {}

  markTextureDirty(): void {
    this.dirty = true;
  }

  // The texture for this config and canvas size, or null when there is none.
  fetchTexture(
    config: Pick<TrailConfig, "textureOverlay" | "colorPrimary">,
    w: number,
    h: number,
  ): TextureSurface | null {
    const name = config.textureOverlay;
    if (name === "none") return null;
    // A window of no area has no texture: drawing a canvas of no area throws.
    if (!(w >= 1 && h >= 1)) return null;
    const key = `${name}-${w}-${h}`;
    if (this.surface && !this.dirty && key === this.key) return this.surface;
    if (!this.surface && !this.unavailable) {
      this.surface = this.createSurface();
      this.unavailable = this.surface === null;
    }
    const surface = this.surface;
    if (!surface) return null;
    surface.canvas.width = w;
    surface.canvas.height = h;
    surface.ctx.clearRect(0, 0, w, h);
    this.coverage.reset(w, h);
    const tracked = new CoverageContext(surface.ctx, this.coverage) as unknown as TextureContext;
    drawTexturePattern(tracked, name, w, h, toRgbTriple(config.colorPrimary), this.random);
    this.key = key;
    this.dirty = false;
    this.generation += 1;
    return surface;
  }

  renderTextureOverlay(
    target: TextureTarget,
    config: Pick<TrailConfig, "textureOverlay" | "colorPrimary">,
    w: number,
    h: number,
  ): void {
    const texture = this.fetchTexture(config, w, h);
    if (!texture) return;
    target.globalAlpha = TEXTURE_ALPHA;
    target.drawImage(texture.canvas, 0, 0, w, h);
    target.globalAlpha = 1;
  }

  // Puts the cached texture back over `region` of the target, given in the
  // target's backing-store pixels (`scale` of them per texture pixel), with no
  // transform in force: what a whole-canvas draw would have left there, on a
  // region just cleared. Only the runs of covered cells are copied; every
  // backing-store row and column belongs to exactly one cell, so no pixel is
  // drawn twice.
  patchTexture(target: TextureTarget, region: TextureRegion, scale: number): void {
    const surface = this.surface;
    if (!surface || this.key === "" || !(scale > 0)) return;
    const { x, y, width, height } = region;
    const coverage = this.coverage;
    const cell = TEXTURE_CELL * scale;
    const edge = (i: number) => Math.round(i * cell);
    const right = x + width;
    const bottom = y + height;
    const row0 = Math.max(0, Math.floor(y / cell) - 1);
    const row1 = Math.min(coverage.rows - 1, Math.floor(bottom / cell) + 1);
    const col0 = Math.max(0, Math.floor(x / cell) - 1);
    const col1 = Math.min(coverage.cols - 1, Math.floor(right / cell) + 1);
    let drew = false;
    for (let row = row0; row <= row1; row++) {
      const top = Math.max(y, edge(row));
      const low = Math.min(bottom, edge(row + 1));
      if (!(top < low)) continue;
      let col = col0;
      while (col <= col1) {
        if (!coverage.covered(col, row)) {
          col++;
          continue;
        }
        const start = col;
        while (col <= col1 && coverage.covered(col, row)) col++;
        const left = Math.max(x, edge(start));
        const end = Math.min(right, edge(col));
        if (!(left < end)) continue;
        if (!drew) target.globalAlpha = TEXTURE_ALPHA;
        drew = true;
        target.drawImage(
          surface.canvas,
          left / scale,
          top / scale,
          (end - left) / scale,
          (low - top) / scale,
          left,
          top,
          end - left,
          low - top,
        );
      }
    }
    if (drew) target.globalAlpha = 1;
  }
}
