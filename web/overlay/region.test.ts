import { describe, expect, it } from "vitest";
import { MAX_RECTS, Region, TILE, type Rect } from "./region";

const W = 1920;
const H = 1080;

function regionOf(build: (r: Region) => void): Region {
  const r = new Region();
  r.setCanvas(W, H);
  build(r);
  return r;
}

function rectsOf(r: Region, scale = 1): Rect[] {
  const out: Rect[] = [];
  const n = r.rects(scale, Math.round(W * scale), Math.round(H * scale), out);
  return out.slice(0, n).map((x) => ({ ...x }));
}

const inside = (rects: Rect[], x: number, y: number) =>
  rects.some((r) => r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height);

const area = (rects: Rect[]) => rects.reduce((a, r) => a + r.width * r.height, 0);

function overlapping(rects: Rect[]): boolean {
  for (let i = 0; i < rects.length; i++) {
    for (let j = i + 1; j < rects.length; j++) {
      const a = rects[i];
      const b = rects[j];
      if (
        a.x < b.x + b.width &&
        b.x < a.x + a.width &&
        a.y < b.y + b.height &&
        b.y < a.y + a.height
      )
        return true;
    }
  }
  return false;
}

// Points every `step` px along the polyline, each widened by `pad`: what a
// stroke `2 * pad` wide through the points may paint.
function along(points: { x: number; y: number }[], pad: number, step = 1) {
  const out: [number, number][] = [];
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const n = Math.max(1, Math.ceil(Math.hypot(b.x - a.x, b.y - a.y) / step));
    for (let k = 0; k <= n; k++) {
      const x = a.x + ((b.x - a.x) * k) / n;
      const y = a.y + ((b.y - a.y) * k) / n;
      for (const [dx, dy] of [
        [0, 0],
        [pad, 0],
        [-pad, 0],
        [0, pad],
        [0, -pad],
      ]) {
        out.push([x + dx, y + dy]);
      }
    }
  }
  return out;
}

describe("region of a frame", () => {
  const ring = Array.from({ length: 40 }, (_, i) => {
    const a = (i / 40) * 1.5 * Math.PI;
    return { x: 900 + 250 * Math.cos(a), y: 500 + 250 * Math.sin(a) };
  });
  const cases: [string, { x: number; y: number }[], number, number][] = [
    // name, path, pad, scale
    [
      "a far diagonal jump",
      [
        { x: 40, y: 40 },
        { x: 700, y: 900 },
      ],
      3,
      1,
    ],
    ["three quarters of a ring, as a trail sweeping round", ring, 12, 1],
    ["the ring at a ratio of 1.5", ring, 12, 1.5],
  ];
  it.each(cases)(
    "covers every pixel of %s with rectangles far smaller than its box",
    (_n, path, pad, scale) => {
      const r = regionOf((r) => r.addPath(path, pad));
      const rects = rectsOf(r, scale);
      for (const [x, y] of along(path, pad)) {
        expect(inside(rects, Math.floor(x * scale), Math.floor(y * scale)), `${x},${y}`).toBe(true);
      }
      for (const q of rects) {
        expect([q.x, q.y, q.width, q.height].every(Number.isInteger)).toBe(true);
      }
      expect(overlapping(rects)).toBe(false);
      const box: Rect = { x: 0, y: 0, width: 0, height: 0 };
      r.within(scale, W * scale, H * scale, box);
      expect(area(rects)).toBeLessThan(0.5 * box.width * box.height);
    },
  );

  it("hands over a resting orb as its own box, not as whole tiles", () => {
    // A glow of radius 40 across the corner of four tiles.
    const r = regionOf((r) => r.addPoint(4 * TILE, 4 * TILE, 40));
    expect(rectsOf(r)).toEqual([{ x: 86, y: 86, width: 84, height: 84 }]);
  });

  it("hands over blocks of tiles when the region breaks into too many pieces", () => {
    // Two far clusters of dots, one on every second tile of every second row:
    // a hundred pieces, more than are handed over one by one.
    const dots: [number, number][] = [];
    for (const [dc, dr] of [
      [0, 0],
      [38, 22],
    ]) {
      for (let row = 0; row < 10; row += 2) {
        for (let col = 0; col < 20; col += 2)
          dots.push([(dc + col) * TILE + 16, (dr + row) * TILE + 16]);
      }
    }
    expect(dots.length).toBeGreaterThan(MAX_RECTS);
    const r = regionOf((r) => dots.forEach(([x, y]) => r.addPoint(x, y, 1)));
    for (const scale of [1, 1.5]) {
      const rects = rectsOf(r, scale);
      expect(rects.length).toBeLessThanOrEqual(MAX_RECTS);
      expect(overlapping(rects)).toBe(false);
      for (const [x, y] of dots) {
        for (const [dx, dy] of [
          [-2, -2],
          [2, 2],
        ])
          expect(inside(rects, Math.floor((x + dx) * scale), Math.floor((y + dy) * scale))).toBe(
            true,
          );
      }
      // Far less than the box around both clusters, which was all there was.
      const box: Rect = { x: 0, y: 0, width: 0, height: 0 };
      r.within(scale, W * scale, H * scale, box);
      expect(area(rects)).toBeLessThan(0.25 * box.width * box.height);
    }
  });

  it("unites, copies and clears by tiles, and everything is the whole canvas", () => {
    const a = regionOf((r) => r.addPoint(100, 100, 5));
    const b = regionOf((r) => r.addPoint(1000, 800, 5));
    const u = regionOf((r) => {
      r.addRegion(a);
      r.addRegion(b);
    });
    expect(rectsOf(u)).toEqual([...rectsOf(a), ...rectsOf(b)]);
    const c = regionOf(() => {});
    c.copy(u);
    expect(rectsOf(c)).toEqual(rectsOf(u));
    c.clear();
    expect(c.empty).toBe(true);
    expect(rectsOf(c)).toEqual([]);
    // Cleared tiles do not come back with the next point.
    c.addPoint(1000, 800, 5);
    expect(rectsOf(c)).toEqual(rectsOf(b));

    for (const r of [
      regionOf((r) => r.everything()),
      regionOf((r) => r.addPath([{ x: NaN, y: 0 }], 1)),
    ]) {
      expect(rectsOf(r)).toEqual([{ x: 0, y: 0, width: W, height: H }]);
      const again = regionOf(() => {});
      again.addRegion(r);
      expect(rectsOf(again)).toEqual([{ x: 0, y: 0, width: W, height: H }]);
    }
  });
});
