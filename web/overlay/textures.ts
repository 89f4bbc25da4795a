// Texture overlays: faint procedural backgrounds generated at random into an
// offscreen canvas, cached, and copied under the trails every frame.

import { toRgbTriple } from "../shared/colour";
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

export function createDomSurface(): TextureSurface | null {
  if (typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  const ctx = canvas.getContext("2d");
  return ctx ? { canvas, ctx } : null;
}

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

// The renderer's texture cache: one offscreen surface, regenerated when the
// texture name or the canvas size changes or after `markTextureDirty`.
export class TextureCache {
  private surface: TextureSurface | null = null;
  private dirty = true;
  private key = "";
  // A canvas without a 2D context will not get one later; stop asking.
  private unavailable = false;
  // Counts regenerations, so a caller can tell that the picture changed.
  generation = 0;

  constructor(
    private readonly createSurface: SurfaceFactory = createDomSurface,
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
    drawTexturePattern(surface.ctx, name, w, h, toRgbTriple(config.colorPrimary), this.random);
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
  // transform in force: what a whole-canvas draw would have left there.
  patchTexture(target: TextureTarget, region: TextureRegion, scale: number): void {
    const surface = this.surface;
    if (!surface || this.key === "") return;
    const { x, y, width, height } = region;
    target.globalAlpha = TEXTURE_ALPHA;
    target.drawImage(
      surface.canvas,
      x / scale,
      y / scale,
      width / scale,
      height / scale,
      x,
      y,
      width,
      height,
    );
    target.globalAlpha = 1;
  }
}
