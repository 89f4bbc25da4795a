// Frozen copies of a trail (echoes, afterimages), drawn as one stack.
//
// Afterimages are taken a frame or a few apart, so each one is the trail of
// the one before moved on by a point or two: up to twenty copies of one path,
// each stroked over its whole length with "lighter". Echoes, half a second
// apart, still share most of their path. A stroke costs in proportion to the
// pixels it covers, so twenty afterimages cost as much as twenty trails.
// Added light does not depend on how it is grouped, so the stretch of path
// that all the copies of a run share is stroked once, at the sum of their
// alphas, and each copy strokes on its own only the ends that stick out of
// it. The cuts fall at the midpoints of segments, never at corners, so each
// join is still drawn whole by one stroke and the pieces meet edge to edge on
// straight lines; each piece is one stroke, so a path that crosses or doubles
// back on itself within a piece lights it once, as the copy would. Only a
// round cap is filled on its own, and where the path comes back within a
// line's width of a copy's end, that overlap is lit twice. Copies that share
// too little with the ones before are stroked as they are.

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
  // The run being gathered: its points in order, and for each copy in it the
  // copy, its first and last index into the points and its alpha. Every copy
  // of the run covers the points from `shared0` to `shared1`.
  private readonly points: StackPoint[] = [];
  private readonly images: StackImage[] = [];
  private readonly starts: number[] = [];
  private readonly ends: number[] = [];
  private readonly alphas: number[] = [];
  private shared0 = 0;
  private shared1 = 0;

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
    this.shared0 = 0;
    this.shared1 = image.points.length - 1;
  }

  // Joins `image` to the run when it runs along the run's points from
  // somewhere at or after the start of the copy before, and the stretch that
  // all copies share keeps at least half of the new copy's segments.
  private attach(image: StackImage, a: number): boolean {
    const pts = image.points;
    const run = this.points;
    const from = this.starts[this.starts.length - 1];
    for (let s = from; s + 1 < run.length; s++) {
      if (!same(pts[0], run[s])) continue;
      const overlap = Math.min(pts.length, run.length - s);
      let i = 1;
      while (i < overlap && same(pts[i], run[s + i])) i++;
      if (i < overlap) continue;
      const e = s + pts.length - 1;
      const shared0 = Math.max(this.shared0, s);
      const shared1 = Math.min(this.shared1, e);
      if (2 * (shared1 - shared0) < e - s) return false;
      for (let k = run.length - s; k < pts.length; k++) run.push(pts[k]);
      this.images.push(image);
      this.starts.push(s);
      this.ends.push(e);
      this.alphas.push(a);
      this.shared0 = shared0;
      this.shared1 = shared1;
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
      const pts = this.points;
      const a = this.shared0;
      const b = this.shared1;
      ctx.lineWidth = width;
      ctx.lineCap = "butt";
      // The shared stretch, from the middle of its first segment to the
      // middle of its last.
      if (b - a >= 2) {
        let sum = 0;
        for (let m = 0; m < count; m++) sum += this.alphas[m];
        ctx.beginPath();
        ctx.moveTo((pts[a].x + pts[a + 1].x) / 2, (pts[a].y + pts[a + 1].y) / 2);
        for (let k = a + 1; k < b; k++) ctx.lineTo(pts[k].x, pts[k].y);
        ctx.lineTo((pts[b - 1].x + pts[b].x) / 2, (pts[b - 1].y + pts[b].y) / 2);
        // A colour's alpha stops at 1, added light does not: a sum above 1
        // is stroked again for the rest.
        for (let left = sum; left > 0; left -= 1) {
          ctx.strokeStyle = colour(Math.min(1, left));
          ctx.stroke();
        }
      }
      for (let m = 0; m < count; m++) {
        const style = colour(this.alphas[m]);
        const s = this.starts[m];
        const e = this.ends[m];
        ctx.strokeStyle = style;
        // The copy's start up to the middle of the shared stretch's first
        // segment, or all of it when the shared stretch is one segment.
        const cut0 = b - a >= 2 ? a : b - 1;
        ctx.beginPath();
        for (let k = s; k <= cut0; k++) ctx.lineTo(pts[k].x, pts[k].y);
        ctx.lineTo((pts[cut0].x + pts[cut0 + 1].x) / 2, (pts[cut0].y + pts[cut0 + 1].y) / 2);
        ctx.stroke();
        // From the middle of the shared stretch's last segment to its end.
        ctx.beginPath();
        ctx.moveTo((pts[b - 1].x + pts[b].x) / 2, (pts[b - 1].y + pts[b].y) / 2);
        for (let k = b; k <= e; k++) ctx.lineTo(pts[k].x, pts[k].y);
        ctx.stroke();
        ctx.fillStyle = style;
        this.fillCap(ctx, s, 1, e, width);
        this.fillCap(ctx, e, -1, s, width);
      }
    }
    this.reset();
  }

  // Fills the round cap beyond the end corner `end` of a copy whose next
  // corner inwards is `end + step`.
  private fillCap(ctx: StackCanvas, end: number, step: number, other: number, width: number): void {
    const pts = this.points;
    const p = pts[end];
    // The cap points away from the nearest point that is not on top of it.
    let k = end + step;
    let dx = p.x - pts[k].x;
    let dy = p.y - pts[k].y;
    while (Math.hypot(dx, dy) < TEENY && k !== other) {
      k += step;
      dx = p.x - pts[k].x;
      dy = p.y - pts[k].y;
    }
    if (!(Math.hypot(dx, dy) >= TEENY)) return;
    const toward = Math.atan2(dy, dx);
    ctx.beginPath();
    ctx.arc(p.x, p.y, width / 2, toward + Math.PI / 2, toward - Math.PI / 2, true);
    ctx.closePath();
    ctx.fill();
  }
}
