// Pre-rendered radial glows. A canvas fills a new radial gradient per glow at a
// cost of many times that of copying a small image at whole backing-store
// pixels, so each glow size is rendered once into its own small canvas, in the
// colour of the moment, and copied from there for every glow of that size until
// the colour changes. Glows are placed at whole pixels and sized in steps of
// 1/`steps` px: a glow fades to nothing at its rim, so neither shows.

export interface GlowSurface {
  canvas: CanvasImageSource & { width: number; height: number };
  ctx: CanvasRenderingContext2D;
}

// Creates a small offscreen canvas, or null where there is none (then every
// glow is drawn as a gradient).
export type GlowSurfaceFactory = () => GlowSurface | null;

// An offscreen canvas with its 2D context, or null where there is none; the
// overlay's texture cache uses it too.
export function createCanvasSurface(): GlowSurface | null {
  if (typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  const ctx = canvas.getContext("2d");
  return ctx ? { canvas, ctx } : null;
}

// A gradient stop: offset, alpha, and a colour triple of its own or, when
// absent, the glow's colour.
export type GlowStop = readonly [offset: number, alpha: number, triple?: string];

interface Sprite {
  surface: GlowSurface;
  // The colour and stops it holds.
  triple: string;
  stops: readonly GlowStop[] | null;
}

export class GlowSprites {
  private readonly sprites: (Sprite | null | undefined)[] = [];
  private triple = "";
  private stops: readonly GlowStop[] = [];
  // No canvas can be had here: stop asking.
  private unavailable = false;

  constructor(
    private readonly stepsPerPx: number,
    private readonly maxRadius: number,
    private readonly createSurface: GlowSurfaceFactory = createCanvasSurface,
    private readonly rgba: (triple: string, alpha: number) => string = plainRgba,
  ) {}

  // The colour and stops of the glows drawn next.
  use(triple: string, stops: readonly GlowStop[]): void {
    this.triple = triple;
    this.stops = stops;
  }

  // Draws a glow centred at (x, y) with `radius`, all in backing-store pixels,
  // at `alpha`, on a context with no transform in force. Returns false, having
  // drawn nothing, when the size has no sprite (the caller draws a gradient).
  draw(
    ctx: CanvasRenderingContext2D,
    x: number,
    y: number,
    radius: number,
    alpha: number,
  ): boolean {
    if (this.unavailable || !(radius <= this.maxRadius)) return false;
    const k = Math.max(1, Math.round(radius * this.stepsPerPx));
    const sprite = this.sprite(k);
    if (sprite === null) return false;
    const half = sprite.surface.canvas.width / 2;
    ctx.globalAlpha = alpha > 0 ? (alpha < 1 ? alpha : 1) : 0;
    ctx.drawImage(sprite.surface.canvas, Math.round(x) - half, Math.round(y) - half);
    return true;
  }

  private sprite(k: number): Sprite | null {
    let sprite = this.sprites[k];
    if (sprite === undefined) {
      const surface = this.createSurface();
      if (surface === null) {
        this.unavailable = true;
        return null;
      }
      const size = 2 * Math.ceil(k / this.stepsPerPx);
      surface.canvas.width = size;
      surface.canvas.height = size;
      sprite = { surface, triple: "", stops: null };
      this.sprites[k] = sprite;
    }
    if (sprite === null) return null;
    if (sprite.triple !== this.triple || sprite.stops !== this.stops) {
      this.paint(sprite, k / this.stepsPerPx);
    }
    return sprite;
  }

  private paint(sprite: Sprite, radius: number): void {
    const { canvas, ctx } = sprite.surface;
    const c = canvas.width / 2;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const g = ctx.createRadialGradient(c, c, 0, c, c, radius);
    for (const [offset, alpha, triple] of this.stops) {
      g.addColorStop(offset, this.rgba(triple ?? this.triple, alpha));
    }
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(c, c, radius, 0, Math.PI * 2);
    ctx.fill();
    sprite.triple = this.triple;
    sprite.stops = this.stops;
  }
}

function plainRgba(triple: string, alpha: number): string {
  return `rgba(${triple}, ${alpha})`;
}

// The uniform scale of a transform that only scales and translates, or 0 for
// any other: sprites are drawn at whole pixels, which a rotation or skew has not.
export function uniformScale(m: DOMMatrix2DInit): number {
  const a = m.a ?? 1;
  const d = m.d ?? 1;
  return (m.b ?? 0) === 0 && (m.c ?? 0) === 0 && a === d && a > 0 ? a : 0;
}
