// The part of the canvas a frame drew on, as one rectangle in logical pixels.
// The next frame clears only that rectangle, and a frame that drew nothing
// and has nothing to clear leaves the canvas alone, so the page presents
// nothing new while nothing is on it.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Antialiasing reaches about a pixel beyond a shape's geometry.
const EDGE = 2;

export class Region {
  x0 = Infinity;
  y0 = Infinity;
  x1 = -Infinity;
  y1 = -Infinity;

  get empty(): boolean {
    return !(this.x0 <= this.x1 && this.y0 <= this.y1);
  }

  clear(): void {
    this.x0 = Infinity;
    this.y0 = Infinity;
    this.x1 = -Infinity;
    this.y1 = -Infinity;
  }

  copy(other: Region): void {
    this.x0 = other.x0;
    this.y0 = other.y0;
    this.x1 = other.x1;
    this.y1 = other.y1;
  }

  // Everything: a value that is not a finite number makes the box unbounded,
  // which clipping to the canvas turns into the whole canvas.
  everything(): void {
    this.x0 = -Infinity;
    this.y0 = -Infinity;
    this.x1 = Infinity;
    this.y1 = Infinity;
  }

  // A disc of radius `pad` around (x, y).
  addPoint(x: number, y: number, pad: number): void {
    if (!(Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(pad))) {
      this.everything();
      return;
    }
    const r = Math.abs(pad) + EDGE;
    if (x - r < this.x0) this.x0 = x - r;
    if (y - r < this.y0) this.y0 = y - r;
    if (x + r > this.x1) this.x1 = x + r;
    if (y + r > this.y1) this.y1 = y + r;
  }

  addPoints(points: readonly { x: number; y: number }[], pad: number): void {
    for (let i = 0; i < points.length; i++) this.addPoint(points[i].x, points[i].y, pad);
  }

  addRegion(other: Region): void {
    if (other.empty) return;
    if (other.x0 < this.x0) this.x0 = other.x0;
    if (other.y0 < this.y0) this.y0 = other.y0;
    if (other.x1 > this.x1) this.x1 = other.x1;
    if (other.y1 > this.y1) this.y1 = other.y1;
  }

  // The box scaled by `scale` (logical to backing-store pixels), clipped to a
  // width × height backing store and widened to whole pixels, or null when it
  // lies wholly outside. Whole pixels, because a clear with fractional edges
  // leaves the edge pixels partly painted.
  within(scale: number, width: number, height: number, out: Rect): Rect | null {
    const x0 = Math.max(0, Math.floor(this.x0 * scale));
    const y0 = Math.max(0, Math.floor(this.y0 * scale));
    const x1 = Math.min(width, Math.ceil(this.x1 * scale));
    const y1 = Math.min(height, Math.ceil(this.y1 * scale));
    if (!(x0 < x1 && y0 < y1)) return null;
    out.x = x0;
    out.y = y0;
    out.width = x1 - x0;
    out.height = y1 - y0;
    return out;
  }
}
