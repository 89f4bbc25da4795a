import { describe, expect, it } from "vitest";
import { toRgbTriple } from "../../shared/colour";
import { trailColor, velocityColor } from "../../shared/colour-modes";
import { segmentFade } from "../../shared/draw";
import { DEFAULT_TRAIL, type TrailConfig } from "../../shared/settings";
import { recordingContext, seededRandom } from "../../shared/test-canvas";
import {
  CARD_FRAMES,
  CARDS_AT_ONCE,
  CardAnimation,
  CardGate,
  cardPath,
  cardTrails,
  drawCardFrame,
  type FrameScheduler,
} from "./card";
import { cardColour, liveColour } from "./colour";
import { LiveSimulation, syntheticCursor } from "./live";
import { drawPreviewSegments } from "./segments";

const trail = (over: Partial<TrailConfig> = {}): TrailConfig => ({ ...DEFAULT_TRAIL, ...over });
const still = { turbulence: 0, gravity: 0, windX: 0, windY: 0, orbitalAttraction: 0 };

describe("card path", () => {
  it.each([
    [6, 6, 5],
    [24, 24, 23],
    [48, 24, 23],
  ])("trailLength %i draws %i points and %i segments", (length, points, segments) => {
    expect(cardPath(length, 0, 1, 10, 120, 40)).toHaveLength(points);
    const rec = recordingContext();
    drawCardFrame(rec.ctx, [trail({ trailLength: length, renderMode: "lines" })], 120, 40, 10);
    expect(rec.named("stroke")).toHaveLength(segments);
  });

  it("puts the head at the front of the loop and fades towards the back", () => {
    const pts = cardPath(24, 0, 1, 30, 120, 40);
    const tau = 30 * 0.015;
    expect(pts[0].x).toBeCloseTo(60 + Math.cos(tau) * 33.6);
    expect(pts[0].y).toBeCloseTo(20 + Math.sin(1.3 * tau) * 10);
    const back = (3 - 1.5 * 23) * 0.015;
    expect(cardPath(24, 0, 1, 3, 120, 40)[23].x).toBeCloseTo(60 + Math.cos(back) * 33.6);

    const rec = recordingContext();
    drawCardFrame(rec.ctx, [trail({ renderMode: "lines", trailWidth: 10 })], 120, 40, 30);
    const widths = rec.named("stroke").map((c) => c.lineWidth);
    expect(widths[0]).toBeCloseTo(Math.max(0.5, segmentFade(1 / 24, 0.5) * 10 * 0.3));
    expect(widths[22]).toBeCloseTo(segmentFade(23 / 24, 0.5) * 10 * 0.3);
  });

  it("draws a four-trail bundle as four loops a quarter turn apart, colours 1000 ms apart", () => {
    const W = 180;
    const H = 36;
    for (let i = 0; i < 4; i++) {
      const [head] = cardPath(24, i, 4, 0, W, H);
      const phi = (i * Math.PI) / 2;
      expect(head.x).toBeCloseTo(W / 2 + Math.cos(phi) * 0.35 * W * (0.8 + 0.1 * i));
      expect(head.y).toBeCloseTo(H / 2 + Math.sin(phi) * 0.25 * H);
    }
    const trails = cardTrails(
      { colorPrimary: "#ffffff" },
      [0, 1, 2, 3].map(() => ({ colorMode: "rainbow", renderMode: "dots" })),
    );
    expect(trails).toHaveLength(4);
    const rec = recordingContext();
    drawCardFrame(rec.ctx, trails, W, H, 20);
    // Each orb's glow starts in its trail's colour; the card's clock is 16 ms a frame.
    const glows = rec.gradients.filter((g) => g.stops.length === 2 && g.kind === "radial");
    expect(glows).toHaveLength(4);
    glows.forEach((g, i) => {
      const triple = toRgbTriple(cardColour(trails[i], 320 + 1000 * i));
      expect(g.stops[0][1]).toContain(`rgba(${triple},`);
    });
  });

  it("shows a single preset when no bundle list is given", () => {
    expect(cardTrails({ renderMode: "ribbon" }, undefined)).toEqual([
      trail({ renderMode: "ribbon" }),
    ]);
    expect(cardTrails({ renderMode: "ribbon" }, [])[0].renderMode).toBe("ribbon");
  });
});

describe("preview colours", () => {
  const colours = {
    colorPrimary: "#102030",
    colorSecondary: "#f0e0d0",
    colorTertiary: "#00ff00",
    colorCycling: true,
    colorCycleSpeed: 3,
  };

  it("shows a velocity preset in its primary colour on a card and by speed in the live strip", () => {
    const c = trail({ ...colours, colorMode: "velocity" });
    expect(cardColour(c, 5000)).toBe("#102030");
    expect(liveColour(c, 400, 5000)).toBe(velocityColor(400));
    expect(liveColour(c, 0, 5000)).toBe("#00ffc8");
  });

  it("keeps static colours still in both previews, cycling or not", () => {
    const c = trail({ ...colours, colorMode: "static" });
    expect(cardColour(c, 1234)).toBe("#102030");
    expect(liveColour(c, 0, 1234)).toBe("#102030");
    expect(liveColour(trail({ ...colours, colorMode: "neon" }), 0, 99)).toBe("#102030");
  });

  it.each([
    ["rainbow", 1000, "hsl(60, 85%, 62%)"],
    ["rainbow", 7000, "hsl(60, 85%, 62%)"],
    ["pulse", 0, "rgb(41, 47, 54)"],
  ])("card %s at %i ms is %s", (mode, t, expected) => {
    expect(cardColour(trail({ ...colours, colorMode: mode }), t)).toBe(expected);
  });

  it("runs the live strip's time modes at the overlay's rates without slot phase", () => {
    for (const mode of ["rainbow", "gradient", "palette", "pulse"]) {
      const c = trail({ ...colours, colorMode: mode });
      expect(liveColour(c, 0, 777)).toBe(trailColor(c, 0, 777, 0));
    }
    expect(liveColour(trail({ ...colours, colorMode: "rainbow" }), 0, 160)).toBe(
      "hsl(30, 85%, 62%)",
    );
  });
});

function fakeFrames(): FrameScheduler & { pending: Map<number, () => void>; run(): void } {
  const pending = new Map<number, () => void>();
  let next = 1;
  return {
    pending,
    request(cb) {
      pending.set(next, cb);
      return next++;
    },
    cancel(id) {
      pending.delete(id);
    },
    run() {
      const due = [...pending.values()];
      pending.clear();
      due.forEach((cb) => cb());
    },
  };
}

describe("card animation", () => {
  it("draws frames 0 to 59 and then stops, leaving the last picture", () => {
    const frames = fakeFrames();
    const drawn: number[] = [];
    const anim = new CardAnimation(frames, (f) => drawn.push(f));
    anim.start();
    for (let i = 0; i < 100; i++) frames.run();
    expect(drawn).toEqual(Array.from({ length: CARD_FRAMES }, (_, i) => i));
    expect(anim.running).toBe(false);
    expect(frames.pending.size).toBe(0);
  });

  it("starts again from frame 0 and stops when hidden", () => {
    const frames = fakeFrames();
    const drawn: number[] = [];
    const anim = new CardAnimation(frames, (f) => drawn.push(f));
    anim.start();
    for (let i = 0; i < 10; i++) frames.run();
    anim.start();
    frames.run();
    expect(drawn.slice(-2)).toEqual([9, 0]);
    anim.stop();
    frames.run();
    expect(drawn).toHaveLength(11);
    expect(frames.pending.size).toBe(0);
  });
});

describe("card gate", () => {
  // `n` cards on one gate, each logging the frames it draws.
  function cards(n: number) {
    const frames = fakeFrames();
    const gate = new CardGate();
    const drawn: number[][] = Array.from({ length: n }, () => []);
    let inFrame = 0;
    let most = 0;
    const anims = drawn.map(
      (log) =>
        new CardAnimation(
          frames,
          (f) => {
            log.push(f);
            most = Math.max(most, ++inFrame);
          },
          gate,
        ),
    );
    const run = (count: number) => {
      for (let i = 0; i < count; i++) {
        inFrame = 0;
        frames.run();
      }
    };
    return { frames, gate, drawn, anims, run, most: () => most };
  }
  const full = Array.from({ length: CARD_FRAMES }, (_, i) => i);

  it("lets a few cards draw in one frame and runs every card through its 60 frames", () => {
    const c = cards(20);
    c.anims.forEach((a) => a.start());
    let frames = 0;
    while (c.frames.pending.size > 0) {
      c.run(1);
      frames++;
    }
    expect(c.most()).toBe(CARDS_AT_ONCE);
    for (const log of c.drawn) expect(log).toEqual(full);
    // Batches follow each other without a gap: ceil(20 / 8) runs of 60 frames.
    expect(frames).toBe(Math.ceil(20 / CARDS_AT_ONCE) * CARD_FRAMES);
    expect(c.gate.size).toBe(0);
  });

  it("hands the place of a stopped card to the next, and forgets a waiting one that stops", () => {
    const c = cards(CARDS_AT_ONCE + 2);
    c.anims.forEach((a) => a.start());
    c.run(5);
    const [first] = c.anims;
    const waitingA = c.anims[CARDS_AT_ONCE];
    const waitingB = c.anims[CARDS_AT_ONCE + 1];
    waitingA.stop();
    first.stop();
    c.run(3);
    expect(c.drawn[0]).toHaveLength(5);
    expect(c.drawn[CARDS_AT_ONCE]).toEqual([]);
    expect(c.drawn[CARDS_AT_ONCE + 1]).toEqual([0, 1, 2]);
    // A card started again goes to the back of the line and from frame 0.
    c.anims[1].start();
    c.run(CARD_FRAMES * 3);
    expect(c.drawn[1].slice(0, 8)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(c.drawn[1].slice(8)).toEqual(full);
    expect(c.drawn[CARDS_AT_ONCE + 1]).toEqual(full);
    expect(waitingB.running).toBe(false);
    expect(c.most()).toBeLessThanOrEqual(CARDS_AT_ONCE);
  });
});

describe("segment constants", () => {
  const two = [
    { x: 0, y: 0, speed: 0 },
    { x: 10, y: 0, speed: 0 },
  ];
  // f = 1/2 at the default curve: d = 0.375.
  const d = 0.375;

  it.each([
    ["card", "dots", "arc", 0.6 * Math.max(0.5, d * 10 * 0.3), 0.7],
    ["live", "dots", "arc", 0.7 * Math.max(0.5, d * 10 * 0.35 * 0.35), 0.7],
    ["card", "lines", "stroke", Math.max(0.5, d * 10 * 0.3), 0.75],
    ["live", "lines", "stroke", Math.max(0.5, d * 10 * 0.35 * 0.35), 0.7],
    ["live", "tube", "stroke", Math.max(0.5, d * 10 * 0.35 * 0.35), 0.7],
  ] as const)("%s %s: size %f, alpha %f of the fade", (kind, mode, call, size, alpha) => {
    const rec = recordingContext();
    drawPreviewSegments(
      kind,
      rec.ctx,
      two,
      trail({ renderMode: mode, trailWidth: 10 }),
      "1, 2, 3",
      0,
    );
    const c = rec.named(call)[0];
    if (call === "arc") expect(c.args[2]).toBeCloseTo(size);
    else expect(c.lineWidth).toBeCloseTo(size);
    const style = (call === "arc" ? rec.named("fill")[0].fillStyle : c.strokeStyle) as string;
    expect(Number(/, ([\d.]+)\)$/.exec(style)?.[1])).toBeCloseTo(alpha * d, 3);
  });

  it("draws shockwave as rings only, without the inner glow", () => {
    for (const kind of ["card", "live"] as const) {
      const rec = recordingContext();
      drawPreviewSegments(kind, rec.ctx, two, trail({ renderMode: "shockwave" }), "1, 2, 3", 0);
      expect(rec.gradients).toHaveLength(0);
      expect(rec.named("stroke")).toHaveLength(1);
    }
  });

  it("lets the live velocity thickness widen a fast segment as on the overlay", () => {
    const fast = [two[0], { ...two[1], speed: 400 }];
    const rec = recordingContext();
    const c = trail({ renderMode: "lines", trailWidth: 20, velocityThickness: true });
    drawPreviewSegments("live", rec.ctx, fast, c, "1, 2, 3", 0);
    expect(rec.named("stroke")[0].lineWidth).toBeCloseTo(d * 20 * 0.35 * 1.25);
  });
});

describe("live simulation", () => {
  it("takes a baseline first, then steps at most 0.1 s", () => {
    const sim = new LiveSimulation(seededRandom(3));
    const c = trail(still);
    expect(sim.step(1000, c, 300, 100)).toBe(false);
    expect(sim.trail).toHaveLength(0);
    expect(sim.step(3000, c, 300, 100)).toBe(true);
    expect(sim.psi).toBeCloseTo(0.08);
    const cursor = syntheticCursor(0.08, 300, 100);
    // The orb starts on the synthetic cursor.
    expect(sim.trail[0].x).toBeCloseTo(cursor.x, 0);
  });

  it("rests at 0.4 × leashLength from the cursor, not the full leash", () => {
    const c = trail({ ...still, leashLength: 100 });
    const at = (distance: number): number => {
      const sim = new LiveSimulation(seededRandom(1));
      sim.step(0, c, 300, 100);
      const cursor = syntheticCursor(0.8 * 0.016, 300, 100);
      sim.orbX = cursor.x + distance;
      sim.orbY = cursor.y;
      sim.step(16, c, 300, 100);
      return sim.orbVx;
    };
    expect(at(40)).toBeCloseTo(0, 9);
    expect(at(100)).toBeLessThan(-1);
  });

  it.each([
    [{ particleCount: 120 }, 30],
    [{ particleCount: 12 }, 12],
    [{ particleCount: 0 }, 0],
  ])("with %o keeps %i particles", (over, count) => {
    const sim = new LiveSimulation(seededRandom(5));
    const c = trail({ ...still, ...over });
    sim.step(0, c, 300, 100);
    sim.step(16, c, 300, 100);
    expect(sim.particles).toHaveLength(count);
  });

  it("keeps max(2, round(trailLength / 2)) points", () => {
    for (const [length, kept] of [
      [5, 3],
      [2, 2],
      [48, 24],
    ]) {
      const sim = new LiveSimulation(seededRandom(2));
      const c = trail({ ...still, trailLength: length });
      for (let t = 0; t <= 60 * 16; t += 16) sim.step(t, c, 300, 100);
      expect(sim.trail).toHaveLength(kept);
    }
  });

  it("keeps its orb and trail when the settings change between frames", () => {
    const sim = new LiveSimulation(seededRandom(4));
    const long = { ...still, trailLength: 60 };
    for (let t = 0; t <= 320; t += 16) sim.step(t, trail(long), 300, 100);
    const first = sim.trail[0];
    sim.step(336, trail({ ...long, renderMode: "ribbon", colorPrimary: "#ff0000" }), 300, 100);
    expect(sim.trail).toHaveLength(21);
    expect(sim.trail[0]).toBe(first);
    expect(sim.colour).toBe("#ff0000");
  });

  it("draws the backdrop, cursor dot, trail, particles and a comet no longer than 40 px", () => {
    const sim = new LiveSimulation(seededRandom(6));
    const c = trail({ ...still, cometMode: true, particleCount: 5, renderMode: "lines" });
    for (let t = 0; t <= 160; t += 16) sim.step(t, c, 300, 100);
    sim.orbVx = 2000;
    sim.orbVy = 0;
    sim.speed = 2000;
    const rec = recordingContext();
    sim.draw(rec.ctx, c, 300, 100, 2, 160);
    expect(rec.named("fillRect")[0].fillStyle).toBe("rgba(5, 2, 14, 0.3)");
    expect(rec.named("stroke").length).toBeGreaterThanOrEqual(sim.trail.length - 1);
    const tail = rec.gradients.find((g) => g.kind === "linear");
    expect(tail).toBeDefined();
    const [x0, , x1] = tail!.args;
    expect(x0 - x1).toBeCloseTo(40);
    expect(rec.named("setTransform")[1].args).toEqual([2, 0, 0, 2, 0, 0]);
  });
});
