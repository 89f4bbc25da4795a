// The part of the canvas a frame drew on, in logical pixels: which tiles of a
// grid anything touched, the box each tile's share of it spans, and the box
// around all of it. The next frame clears only those boxes and the host is
// handed only them, so a trail that curves across the screen costs about its
// own area, not the area of the box around it. A frame that drew nothing and
// has nothing to clear leaves the canvas alone, so the page presents nothing
// new while nothing is on it.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Antialiasing reaches about a pixel beyond a shape's geometry.
const EDGE = 2;

// Side of a tile, logical px. Smaller tiles follow a curve more closely and
// cost more rectangles.
export const TILE = 32;

// Past this many rectangles a region is handed over as its bounding box:
// each rectangle costs a read of the canvas and a write to the host.
export const MAX_RECTS = 48;

interface Run {
  a: number; // first and last tile column
  b: number;
  bottom: number; // last tile row it reached
  x0: number; // the box of what it covers, logical px
  y0: number;
  x1: number;
  y1: number;
}

export class Region {
  x0 = Infinity;
  y0 = Infinity;
  x1 = -Infinity;
  y1 = -Infinity;

  // The grid covers the canvas; what lies off it widens the outer box only.
  // Per tile, row by row: whether it is touched, and the box touched within
  // it, in px from the tile's corner.
  private cols = 0;
  private rows = 0;
  private used = new Uint8Array(0);
  private tx0 = new Uint8Array(0);
  private ty0 = new Uint8Array(0);
  private tx1 = new Uint8Array(0);
  private ty1 = new Uint8Array(0);
  private all = false;
  // Found by rects(), kept for the next call.
  private readonly runs: Run[] = [];
  private readonly blockBox = { x0: 0, y0: 0, x1: 0, y1: 0 };

  // The grid for a canvas of width × height logical px; empties the region.
  setCanvas(width: number, height: number): void {
    const cols = Math.max(1, Math.ceil(width / TILE) + 1);
    const rows = Math.max(1, Math.ceil(height / TILE) + 1);
    if (cols !== this.cols || rows !== this.rows) {
      this.cols = cols;
      this.rows = rows;
      const n = cols * rows;
      this.used = new Uint8Array(n);
      this.tx0 = new Uint8Array(n);
      this.ty0 = new Uint8Array(n);
      this.tx1 = new Uint8Array(n);
      this.ty1 = new Uint8Array(n);
    }
    this.all = true;
    this.clear();
  }

  get empty(): boolean {
    return !(this.x0 <= this.x1 && this.y0 <= this.y1);
  }

  clear(): void {
    if (this.all) {
      this.used.fill(0);
    } else if (!this.empty) {
      const [c0, r0, c1, r1] = this.span(this.x0, this.y0, this.x1, this.y1);
      for (let row = r0; row <= r1; row++)
        this.used.fill(0, row * this.cols + c0, row * this.cols + c1 + 1);
    }
    this.x0 = this.y0 = Infinity;
    this.x1 = this.y1 = -Infinity;
    this.all = false;
  }

  copy(other: Region): void {
    this.clear();
    this.addRegion(other);
  }

  // Everything: a value that is not a finite number makes the box unbounded,
  // which clipping to the canvas turns into the whole canvas.
  everything(): void {
    this.x0 = this.y0 = -Infinity;
    this.x1 = this.y1 = Infinity;
    this.all = true;
  }

  // The box from (ax, ay) to (bx, by), widened by `pad` on every side.
  addBox(ax: number, ay: number, bx: number, by: number, pad: number): void {
    if (!Number.isFinite(ax + ay + bx + by + pad)) {
      this.everything();
      return;
    }
    if (this.all) return;
    const r = Math.abs(pad) + EDGE;
    this.mark(
      Math.min(ax, bx) - r,
      Math.min(ay, by) - r,
      Math.max(ax, bx) + r,
      Math.max(ay, by) + r,
    );
  }

  // A disc of radius `pad` around (x, y).
  addPoint(x: number, y: number, pad: number): void {
    this.addBox(x, y, x, y, pad);
  }

  // Discs of radius `pad` around each point, apart.
  addPoints(points: readonly { x: number; y: number }[], pad: number): void {
    for (let i = 0; i < points.length; i++) this.addPoint(points[i].x, points[i].y, pad);
  }

  // A line from (ax, ay) to (bx, by) and `pad` either side of it, as the
  // boxes of pieces no longer than a tile, so that a long slanted line
  // covers a band along itself, not its whole box.
  addSegment(ax: number, ay: number, bx: number, by: number, pad: number): void {
    const pieces = Math.ceil(Math.hypot(bx - ax, by - ay) / TILE);
    if (!(pieces > 1 && pieces < 1e4)) {
      this.addBox(ax, ay, bx, by, pad);
      return;
    }
    let px = ax;
    let py = ay;
    for (let k = 1; k <= pieces; k++) {
      const qx = k === pieces ? bx : ax + ((bx - ax) * k) / pieces;
      const qy = k === pieces ? by : ay + ((by - ay) * k) / pieces;
      this.addBox(px, py, qx, qy, pad);
      px = qx;
      py = qy;
    }
  }

  // A line through the points in turn, `pad` either side of it.
  addPath(points: readonly { x: number; y: number }[], pad: number): void {
    if (points.length === 1) this.addPoint(points[0].x, points[0].y, pad);
    for (let i = 1; i < points.length; i++) {
      const a = points[i - 1];
      const b = points[i];
      this.addSegment(a.x, a.y, b.x, b.y, pad);
    }
  }

  addRegion(other: Region): void {
    if (other.empty) return;
    if (other.all) {
      this.everything();
      return;
    }
    if (this.all) return;
    if (this.cols !== other.cols || this.rows !== other.rows) {
      // Grids apart (a canvas in the middle of a resize): the box, whole.
      this.mark(other.x0, other.y0, other.x1, other.y1);
      return;
    }
    if (other.x0 < this.x0) this.x0 = other.x0;
    if (other.y0 < this.y0) this.y0 = other.y0;
    if (other.x1 > this.x1) this.x1 = other.x1;
    if (other.y1 > this.y1) this.y1 = other.y1;
    const [c0, r0, c1, r1] = this.span(other.x0, other.y0, other.x1, other.y1);
    for (let row = r0; row <= r1; row++) {
      for (let i = row * this.cols + c0, end = row * this.cols + c1; i <= end; i++) {
        if (other.used[i]) this.markTile(i, other.tx0[i], other.ty0[i], other.tx1[i], other.ty1[i]);
      }
    }
  }

  // The box scaled by `scale` (logical to backing-store pixels), clipped to a
  // width × height backing store and widened to whole pixels, or null when it
  // lies wholly outside. Whole pixels, because a clear with fractional edges
  // leaves the edge pixels partly painted.
  within(scale: number, width: number, height: number, out: Rect): Rect | null {
    return toPixels(this.x0, this.y0, this.x1, this.y1, scale, width, height, out);
  }

  // The region as rectangles of the backing store that do not overlap,
  // written into `out` (grown as needed, its records reused); returns how
  // many. A run of touched tiles in a row makes a rectangle, which grows down
  // while the rows below have the same run; each covers the boxes its tiles
  // hold. Too many, and the same is done with blocks of 2 × 2 tiles, then
  // 4 × 4 and so on: a frame that scatters small things over the screen is
  // handed over as a few dozen blocks around them, not the box around all.
  rects(scale: number, width: number, height: number, out: Rect[]): number {
    if (this.empty) return 0;
    if (this.all || this.cols === 0) return this.boxOnly(scale, width, height, out);
    let n = -1;
    for (let f = 1; n < 0; f *= 2) n = this.runsOf(f);
    let count = 0;
    for (let k = 0; k < n; k++) {
      const r = this.runs[k];
      if (count === out.length) out.push({ x: 0, y: 0, width: 0, height: 0 });
      if (toPixels(r.x0, r.y0, r.x1, r.y1, scale, width, height, out[count])) count++;
    }
    return count;
  }

  // The runs of touched blocks of f × f tiles (aligned to the grid), in
  // `runs`; their number, or -1 past MAX_RECTS. A block lying wholly inside
  // the region's box makes one run at most, so a large enough f always fits.
  private runsOf(f: number): number {
    const [c0, r0, c1, r1] = this.span(this.x0, this.y0, this.x1, this.y1);
    const runs = this.runs;
    const box = this.blockBox;
    const bc0 = Math.floor(c0 / f);
    const bc1 = Math.floor(c1 / f);
    let n = 0;
    for (let br = Math.floor(r0 / f), last = Math.floor(r1 / f); br <= last; br++) {
      const top = Math.max(r0, br * f);
      const bottom = Math.min(r1, br * f + f - 1);
      let bc = bc0;
      while (bc <= bc1) {
        if (!this.block(bc * f, f, c0, c1, top, bottom, box, false)) {
          bc++;
          continue;
        }
        const a = bc;
        for (bc++; bc <= bc1 && this.block(bc * f, f, c0, c1, top, bottom, box, true); bc++);
        const b = bc - 1;
        let run: Run | undefined;
        for (let k = 0; k < n; k++) {
          const r = runs[k];
          if (r.a === a && r.b === b && r.bottom === br - 1) {
            run = r;
            break;
          }
        }
        if (run) {
          run.bottom = br;
          run.x0 = Math.min(run.x0, box.x0);
          run.x1 = Math.max(run.x1, box.x1);
          run.y1 = Math.max(run.y1, box.y1);
          continue;
        }
        if (n === MAX_RECTS) return -1;
        if (n === runs.length) runs.push({ a: 0, b: 0, bottom: 0, x0: 0, y0: 0, x1: 0, y1: 0 });
        run = runs[n++];
        run.a = a;
        run.b = b;
        run.bottom = br;
        run.x0 = box.x0;
        run.y0 = box.y0;
        run.x1 = box.x1;
        run.y1 = box.y1;
      }
    }
    return n;
  }

  // Whether any tile of the block f tiles wide from column `left`, within
  // columns c0–c1 and rows top–bottom, is touched; the box of what its
  // touched tiles hold goes into `box`, or is added to it with `grow`.
  private block(
    left: number,
    f: number,
    c0: number,
    c1: number,
    top: number,
    bottom: number,
    box: { x0: number; y0: number; x1: number; y1: number },
    grow: boolean,
  ): boolean {
    const from = Math.max(c0, left);
    const to = Math.min(c1, left + f - 1);
    let found = false;
    for (let row = top; row <= bottom; row++) {
      for (let c = from; c <= to; c++) {
        const i = row * this.cols + c;
        if (!this.used[i]) continue;
        const x0 = c * TILE + this.tx0[i];
        const x1 = c * TILE + this.tx1[i];
        const y0 = row * TILE + this.ty0[i];
        const y1 = row * TILE + this.ty1[i];
        if (!found && !grow) {
          box.x0 = x0;
          box.x1 = x1;
          box.y0 = y0;
          box.y1 = y1;
        } else {
          if (x0 < box.x0) box.x0 = x0;
          if (x1 > box.x1) box.x1 = x1;
          if (y0 < box.y0) box.y0 = y0;
          if (y1 > box.y1) box.y1 = y1;
        }
        found = true;
      }
    }
    return found;
  }

  private boxOnly(scale: number, width: number, height: number, out: Rect[]): number {
    if (out.length === 0) out.push({ x: 0, y: 0, width: 0, height: 0 });
    return this.within(scale, width, height, out[0]) ? 1 : 0;
  }

  // Tile columns and rows the box spans, clipped to the grid.
  private span(x0: number, y0: number, x1: number, y1: number): [number, number, number, number] {
    const c0 = Math.max(0, Math.floor(x0 / TILE));
    const r0 = Math.max(0, Math.floor(y0 / TILE));
    const c1 = Math.min(this.cols - 1, Math.floor(x1 / TILE));
    const r1 = Math.min(this.rows - 1, Math.floor(y1 / TILE));
    return [c0, r0, c1, r1];
  }

  private mark(x0: number, y0: number, x1: number, y1: number): void {
    if (x0 < this.x0) this.x0 = x0;
    if (y0 < this.y0) this.y0 = y0;
    if (x1 > this.x1) this.x1 = x1;
    if (y1 > this.y1) this.y1 = y1;
    if (this.cols === 0) return;
    // The tiles the box spans, clipped to the grid (as span(), without the
    // array: this runs for every point and segment of a frame).
    const c0 = Math.max(0, Math.floor(x0 / TILE));
    const r0 = Math.max(0, Math.floor(y0 / TILE));
    const c1 = Math.min(this.cols - 1, Math.floor(x1 / TILE));
    const r1 = Math.min(this.rows - 1, Math.floor(y1 / TILE));
    for (let row = r0; row <= r1; row++) {
      const top = row * TILE;
      const ly0 = clampTile(Math.floor(y0 - top));
      const ly1 = clampTile(Math.ceil(y1 - top));
      for (let c = c0; c <= c1; c++) {
        const left = c * TILE;
        this.markTile(
          row * this.cols + c,
          clampTile(Math.floor(x0 - left)),
          ly0,
          clampTile(Math.ceil(x1 - left)),
          ly1,
        );
      }
    }
  }

  private markTile(i: number, x0: number, y0: number, x1: number, y1: number): void {
    if (!this.used[i]) {
      this.used[i] = 1;
      this.tx0[i] = x0;
      this.ty0[i] = y0;
      this.tx1[i] = x1;
      this.ty1[i] = y1;
      return;
    }
    if (x0 < this.tx0[i]) this.tx0[i] = x0;
    if (y0 < this.ty0[i]) this.ty0[i] = y0;
    if (x1 > this.tx1[i]) this.tx1[i] = x1;
    if (y1 > this.ty1[i]) this.ty1[i] = y1;
  }
}

function clampTile(v: number): number {
  return v < 0 ? 0 : v > TILE ? TILE : v;
}

function toPixels(
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  scale: number,
  width: number,
  height: number,
  out: Rect,
): Rect | null {
  const px0 = Math.max(0, Math.floor(x0 * scale));
  const py0 = Math.max(0, Math.floor(y0 * scale));
  const px1 = Math.min(width, Math.ceil(x1 * scale));
  const py1 = Math.min(height, Math.ceil(y1 * scale));
  if (!(px0 < px1 && py0 < py1)) return null;
  out.x = px0;
  out.y = py0;
  out.width = px1 - px0;
  out.height = py1 - py0;
  return out;
}
