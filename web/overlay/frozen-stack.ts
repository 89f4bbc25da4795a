// Frozen copies of a trail (echoes, afterimages), drawn as one stack.
//
// Afterimages are taken a frame or a few apart, so each one is the trail of
// the one before moved on by a point or two: up to twenty copies of one path,
// each stroked over its whole length with "lighter". Echoes, half a second
// apart, still share most of their path. A stroke costs in proportion to the
// pixels it covers, so twenty afterimages cost as much as twenty trails.
//
// Added light does not depend on how it is grouped, so here each stretch of
// path is stroked once, at the sum of the alphas of the copies that cover it.
// The cuts between stretches fall at the midpoints of segments, never at
// corners, so each join is still drawn whole by one stroke and the pieces meet
// edge to edge on straight lines. Where a copy begins or ends, its last half
// segment and its round cap are filled as one shape. A copy stroked alone
// lights the places where it crosses or overlaps itself once; here they are
// lit once per piece, so such a place that two pieces share is lit twice.
// That is what changes in the picture, and only where a trail crosses itself
// near where the copies begin or end: the long stretch all copies share is one
// stroke.

export interface StackPoint {
  readonly x: number;
  readonly y: number;
}

export interface StackImage {
  readonly points: readonly StackPoint[];
}

// What the stack needs of a 2D context; the stroke of a lone copy is left to
// the caller, which may keep a path object for it.
export interface StackCanvas {
  strokeStyle: string | CanvasGradient | CanvasPattern;
  fillStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  lineCap: CanvasLineCap;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  arc(x: number, y: number, r: number, start: number, end: number, ccw?: boolean): void;
  closePath(): void;
  stroke(): void;
  fill(): void;
}

// The stroker drops segments shorter than this (in pixels) and takes a cap's
// direction from the nearest longer one.
const TEENY = 1 / 4096;

function same(a: StackPoint, b: StackPoint): boolean {
  return a.x === b.x && a.y === b.y;
}

function hasLength(points: readonly StackPoint[]): boolean {
  for (let i = 1; i < points.length; i++) {
    if (Math.hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y) >= TEENY) {
      return true;
    }
  }
  return false;
}

export class FrozenStack {
  // The copies gathered so far: their points in order, and for each copy the
  // copy, its first and last index into the points and its alpha.
  private readonly points: StackPoint[] = [];
  private readonly images: StackImage[] = [];
  private readonly starts: number[] = [];
  private readonly ends: number[] = [];
  private readonly alphas: number[] = [];
  private cells = new Float64Array(256);

  // Draws `images` (oldest first) at `alphas`, with lines `width` wide in
  // `colour(alpha)`. `strokeOne` strokes a copy on its own, with round caps.
  draw(
    ctx: StackCanvas,
    images: readonly StackImage[],
    alphas: readonly number[],
    width: number,
    colour: (alpha: number) => string,
    strokeOne: (image: StackImage, alpha: number) => void,
  ): void {
    this.reset();
    for (let i = 0; i < images.length; i++) {
      const image = images[i];
      const a = alphas[i];
      if (!(a > 0) || image.points.length < 2) continue;
      if (!hasLength(image.points)) {
        // A copy that is a single spot is a dot; nothing to share.
        strokeOne(image, a);
        continue;
      }
      if (this.images.length === 0 || !this.attach(image, a)) {
        this.flush(ctx, width, colour, strokeOne);
        this.start(image, a);
      }
    }
    this.flush(ctx, width, colour, strokeOne);
  }

  private reset(): void {
    this.points.length = 0;
    this.images.length = 0;
    this.starts.length = 0;
    this.ends.length = 0;
    this.alphas.length = 0;
  }

  private start(image: StackImage, a: number): void {
    for (const p of image.points) this.points.push(p);
    this.images.push(image);
    this.starts.push(0);
    this.ends.push(image.points.length - 1);
    this.alphas.push(a);
  }

  // Joins `image` to the stack when it runs along the stack's points from
  // somewhere at or after the start of the copy before and shares at least
  // half of its segments with them.
  private attach(image: StackImage, a: number): boolean {
    const pts = image.points;
    const stack = this.points;
    const from = this.starts[this.starts.length - 1];
    for (let s = from; s + 1 < stack.length; s++) {
      if (!same(pts[0], stack[s])) continue;
      const overlap = Math.min(pts.length, stack.length - s);
      let i = 1;
      while (i < overlap && same(pts[i], stack[s + i])) i++;
      if (i < overlap) continue;
      if (2 * (overlap - 1) < pts.length - 1) return false;
      for (let k = stack.length - s; k < pts.length; k++) stack.push(pts[k]);
      this.images.push(image);
      this.starts.push(s);
      this.ends.push(s + pts.length - 1);
      this.alphas.push(a);
      return true;
    }
    return false;
  }

  private flush(
    ctx: StackCanvas,
    width: number,
    colour: (alpha: number) => string,
    strokeOne: (image: StackImage, alpha: number) => void,
  ): void {
    const count = this.images.length;
    if (count === 1) strokeOne(this.images[0], this.alphas[0]);
    if (count > 1) {
      this.strokeShared(ctx, width, colour);
      for (let m = 0; m < count; m++) {
        ctx.fillStyle = colour(this.alphas[m]);
        this.fillEnd(ctx, this.starts[m], 1, this.ends[m], width);
        this.fillEnd(ctx, this.ends[m], -1, this.starts[m], width);
      }
    }
    this.reset();
  }

  // Each corner inside a copy carries the copy's alpha over the two half
  // segments beside it; a run of corners with the same sum is one stroke.
  private strokeShared(ctx: StackCanvas, width: number, colour: (alpha: number) => string): void {
    const pts = this.points;
    const n = pts.length;
    if (this.cells.length < n) this.cells = new Float64Array(2 * n);
    const cells = this.cells;
    cells.fill(0, 0, n);
    // Added copy by copy, in order, so that corners inside the same copies
    // hold the very same sum.
    for (let m = 0; m < this.images.length; m++) {
      const a = this.alphas[m];
      for (let v = this.starts[m] + 1; v < this.ends[m]; v++) cells[v] += a;
    }
    ctx.lineWidth = width;
    ctx.lineCap = "butt";
    let v = 1;
    while (v < n - 1) {
      const sum = cells[v];
      if (!(sum > 0)) {
        v++;
        continue;
      }
      let last = v;
      while (last + 1 < n - 1 && cells[last + 1] === sum) last++;
      ctx.beginPath();
      ctx.moveTo((pts[v - 1].x + pts[v].x) / 2, (pts[v - 1].y + pts[v].y) / 2);
      for (let k = v; k <= last; k++) ctx.lineTo(pts[k].x, pts[k].y);
      ctx.lineTo((pts[last].x + pts[last + 1].x) / 2, (pts[last].y + pts[last + 1].y) / 2);
      // A colour's alpha stops at 1, added light does not: a sum above 1 is
      // stroked again for the rest.
      for (let left = sum; left > 0; left -= 1) {
        ctx.strokeStyle = colour(Math.min(1, left));
        ctx.stroke();
      }
      v = last + 1;
    }
  }

  // Fills the half segment from a copy's end corner `end` towards its next
  // corner (`step` +1 or -1) together with the round cap beyond the corner.
  private fillEnd(ctx: StackCanvas, end: number, step: number, other: number, width: number): void {
    const pts = this.points;
    const p = pts[end];
    const q = pts[end + step];
    // The cap points away from the nearest point that is not on top of it.
    let k = end + step;
    let dx = p.x - pts[k].x;
    let dy = p.y - pts[k].y;
    while (Math.hypot(dx, dy) < TEENY && k !== other) {
      k += step;
      dx = p.x - pts[k].x;
      dy = p.y - pts[k].y;
    }
    const len = Math.hypot(dx, dy);
    if (!(len >= TEENY)) return;
    const r = width / 2;
    const nx = (-dy / len) * r;
    const ny = (dx / len) * r;
    const mx = (p.x + q.x) / 2;
    const my = (p.y + q.y) / 2;
    const toward = Math.atan2(dy, dx);
    ctx.beginPath();
    ctx.moveTo(mx + nx, my + ny);
    ctx.lineTo(p.x + nx, p.y + ny);
    ctx.arc(p.x, p.y, r, toward + Math.PI / 2, toward - Math.PI / 2, true);
    ctx.lineTo(mx - nx, my - ny);
    ctx.closePath();
    ctx.fill();
  }
}
