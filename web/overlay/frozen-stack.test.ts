import { describe, expect, it } from "vitest";
import { FrozenStack, type StackCanvas, type StackImage } from "./frozen-stack";

// Records how many strokes and fills the stack makes and how many copies it
// hands back to be stroked on their own.
function run(images: StackImage[], alphas: number[]) {
  const ops = { strokes: 0, fills: 0, alone: [] as number[] };
  const ctx = {
    strokeStyle: "",
    fillStyle: "",
    lineWidth: 1,
    lineCap: "round",
    beginPath() {},
    moveTo() {},
    lineTo() {},
    arc() {},
    closePath() {},
    stroke() {
      ops.strokes++;
    },
    fill() {
      ops.fills++;
    },
  } as StackCanvas;
  new FrozenStack().draw(
    ctx,
    images,
    alphas,
    4,
    (a) => `a${a}`,
    (image) => ops.alone.push(images.indexOf(image)),
  );
  return ops;
}

const along = (i: number) => ({ x: 10 * i, y: 3 * Math.sin(i) });

// Copies of a trail `length` points long, the newest ending at point `end`,
// taken `every` points apart.
function copies(count: number, length: number, every: number, path = along): StackImage[] {
  return Array.from({ length: count }, (_, c) => {
    const end = 100 + c * every;
    return { points: Array.from({ length }, (_, i) => path(end - length + 1 + i)) };
  });
}

describe("frozen copies as a stack", () => {
  it("strokes the stretch copies share once, and a piece where each begins or ends", () => {
    const ops = run(copies(5, 40, 1), [0.1, 0.1, 0.1, 0.1, 0.1]);
    expect(ops.alone).toEqual([]);
    // Four pieces at each end (one, two, three and four copies), one long
    // stretch of all five, and each copy's two ends filled with their caps.
    expect(ops.strokes).toBe(4 + 1 + 4);
    expect(ops.fills).toBe(5 * 2);
  });

  it("strokes a stretch again for alphas that add up past 1", () => {
    // Pieces of 0.5, 1, 1.5 (twice), the stretch of 2 (twice), then 1.5, 1, 0.5.
    const ops = run(copies(4, 40, 1), [0.5, 0.5, 0.5, 0.5]);
    expect(ops.strokes).toBe(1 + 1 + 2 + 2 + 2 + 1 + 1);
  });

  it.each([
    [
      "copies of different paths",
      [...copies(1, 30, 1), ...copies(1, 30, 1, (i) => ({ x: i, y: 50 }))],
      [],
    ],
    ["copies that share less than half their length", copies(3, 20, 12), []],
    [
      "a copy that is a single spot",
      [
        {
          points: [
            { x: 5, y: 5 },
            { x: 5, y: 5 },
          ],
        },
        ...copies(1, 10, 1),
      ],
      [],
    ],
  ])("strokes %s on their own", (_, images: StackImage[]) => {
    const ops = run(
      images,
      images.map(() => 0.1),
    );
    expect(ops.alone).toEqual(images.map((_, i) => i));
  });

  it("leaves out copies faded to nothing and copies of one point", () => {
    const images = [...copies(1, 20, 1), { points: [{ x: 1, y: 1 }] }, ...copies(1, 20, 1)];
    const ops = run(images, [0, 0.2, 0.2]);
    expect(ops.alone).toEqual([2]);
    expect(ops.strokes + ops.fills).toBe(0);
  });
});
