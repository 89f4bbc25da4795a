// The soft glows behind the settings window, painted once into canvases.
//
// WebKit paints this window on the CPU, and evaluates a CSS gradient per pixel
// on every repaint of whatever lies over it. The nine glows of the base and the
// two nebula layers covered the whole window, so each frame of any animation
// in it (a floating particle, the header's shimmer) spent most of its time
// evaluating gradients nobody saw change. As canvases they are painted once
// per size and then only copied; the nebula layers' drift and breathing move
// and scale the canvas as they moved the gradients.
//
// The glows keep the CSS semantics they were written in: a glow at (x, y) in
// fractions of its box, an ellipse or a circle of CSS's default size (through
// the farthest corner; an ellipse with the aspect of its farthest sides), fading
// from its colour to transparent at `reach` of that size. `backdropCss` gives
// the same picture as CSS backgrounds, which the page tests compare against.

export type Rgba = readonly [number, number, number, number];

export interface Glow {
  shape: "ellipse" | "circle";
  at: readonly [number, number];
  colour: Rgba;
  reach: number;
}

export interface Backdrop {
  // Topmost first, as CSS lists background layers.
  glows: readonly Glow[];
  // A vertical gradient under the glows, top to bottom: offset 0..1 and colour.
  ground?: readonly (readonly [number, string])[];
}

const glow = (shape: Glow["shape"], x: number, y: number, colour: Rgba, reach: number): Glow => ({
  shape,
  at: [x, y],
  colour,
  reach,
});

export const BASE: Backdrop = {
  glows: [
    glow("ellipse", 0.15, 0.2, [168, 85, 247, 0.14], 0.5),
    glow("ellipse", 0.85, 0.15, [79, 70, 229, 0.12], 0.45),
    glow("ellipse", 0.7, 0.85, [126, 34, 206, 0.12], 0.5),
    glow("ellipse", 0.2, 0.8, [67, 56, 202, 0.1], 0.45),
  ],
  ground: [
    [0, "#05020e"],
    [0.4, "#0a0618"],
    [0.7, "#0f0a24"],
    [1, "#05020e"],
  ],
};

export const NEBULA_A: Backdrop = {
  glows: [
    glow("circle", 0.25, 0.3, [236, 72, 153, 0.08], 0.35),
    glow("circle", 0.7, 0.6, [79, 70, 229, 0.1], 0.4),
    glow("circle", 0.45, 0.8, [0, 240, 255, 0.05], 0.35),
  ],
};

export const NEBULA_B: Backdrop = {
  glows: [
    glow("circle", 0.8, 0.25, [168, 85, 247, 0.09], 0.4),
    glow("circle", 0.2, 0.65, [59, 130, 246, 0.07], 0.35),
  ],
};

// Radii of a glow's full size (where `reach` is 1) in a box of w × h.
export function glowRadii(g: Glow, w: number, h: number): [number, number] {
  const cx = g.at[0] * w;
  const cy = g.at[1] * h;
  const dx = Math.max(cx, w - cx);
  const dy = Math.max(cy, h - cy);
  if (g.shape === "circle") {
    const r = Math.hypot(dx, dy);
    return [r, r];
  }
  // Through the farthest corner with the aspect of the farthest sides.
  return [Math.SQRT2 * dx, Math.SQRT2 * dy];
}

const rgba = ([r, g, b, a]: Rgba) => `rgba(${r}, ${g}, ${b}, ${a})`;

// Paints the backdrop over a box of w × h in the context's current units.
export function paintBackdrop(
  ctx: CanvasRenderingContext2D,
  w: number,
  h: number,
  b: Backdrop,
): void {
  ctx.clearRect(0, 0, w, h);
  if (b.ground) {
    const ground = ctx.createLinearGradient(0, 0, 0, h);
    for (const [offset, colour] of b.ground) ground.addColorStop(offset, colour);
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, w, h);
  }
  for (let i = b.glows.length - 1; i >= 0; i--) {
    const g = b.glows[i];
    const [rx, ry] = glowRadii(g, w, h);
    const r = rx * g.reach;
    if (!(r > 0)) continue;
    ctx.save();
    ctx.translate(g.at[0] * w, g.at[1] * h);
    ctx.scale(1, ry / rx);
    const fill = ctx.createRadialGradient(0, 0, 0, 0, 0, r);
    // Fading to the colour's own transparent keeps the hue all the way out,
    // as CSS's premultiplied fade to "transparent" does.
    fill.addColorStop(0, rgba(g.colour));
    fill.addColorStop(1, rgba([g.colour[0], g.colour[1], g.colour[2], 0]));
    ctx.fillStyle = fill;
    ctx.fillRect(-r, -r, 2 * r, 2 * r);
    ctx.restore();
  }
}

// The same backdrop as a CSS background.
export function backdropCss(b: Backdrop): string {
  const layers = b.glows.map(
    (g) =>
      `radial-gradient(${g.shape} at ${g.at[0] * 100}% ${g.at[1] * 100}%, ${rgba(g.colour)}, ` +
      `transparent ${g.reach * 100}%)`,
  );
  if (b.ground) {
    const stops = b.ground.map(([offset, colour]) => `${colour} ${offset * 100}%`).join(", ");
    layers.push(`linear-gradient(180deg, ${stops})`);
  }
  return layers.join(", ");
}

// Svelte action: keeps a canvas painted with `b` at its layout size (not the
// size its transform shows it at) and the device's pixel density.
export function backdrop(canvas: HTMLCanvasElement, b: Backdrop) {
  let current = b;
  const paint = () => {
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    const pw = Math.max(1, Math.round(w * ratio));
    const ph = Math.max(1, Math.round(h * ratio));
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    const ctx = canvas.getContext("2d");
    if (!ctx || !(w > 0 && h > 0)) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintBackdrop(ctx, w, h, current);
  };
  // The first observation comes with the canvas's first size, so the
  // observer also paints it the first time.
  const observer = new ResizeObserver(paint);
  observer.observe(canvas);
  return {
    update(next: Backdrop) {
      current = next;
      paint();
    },
    destroy() {
      observer.disconnect();
    },
  };
}
