import { describe, expect, it } from "vitest";
import {
  effectiveParticleCount,
  effectiveTrailLength,
  QualityController,
  trailPointLimit,
} from "./quality";

// Feeds frames of a fixed interval and returns every report sent.
function feed(q: QualityController, intervalMs: number, frames: number, mode: string) {
  const reports = [];
  for (let i = 0; i < frames; i++) {
    const r = q.update(intervalMs, Math.min(intervalMs / 1000, 0.1), mode);
    if (r) reports.push(r);
  }
  return reports;
}

describe("quality controller", () => {
  it("reports every half second of simulated time once 20 intervals are known", () => {
    const q = new QualityController();
    // 0.5 s at 16 ms is 32 frames; the first evaluation then has enough samples.
    expect(feed(q, 16, 31, "auto")).toEqual([]);
    expect(feed(q, 16, 1, "auto")).toEqual([{ fps: 63, qualityLevel: 1 }]);
    expect(feed(q, 16, 96, "auto")).toHaveLength(3);
    // Slow frames: 5 frames reach 0.5 s but the first evaluation lacks samples.
    const slow = new QualityController();
    expect(feed(slow, 100, 5, "auto")).toEqual([]);
    expect(feed(slow, 100, 14, "auto")).toEqual([]);
    expect(feed(slow, 100, 1, "auto")).toEqual([{ fps: 10, qualityLevel: 0.85 }]);
  });

  it.each([
    // mode, interval ms, starting level, level after one evaluation
    ["auto", 30, 1, 0.85],
    ["auto", 30, 0.4, 0.3],
    ["auto", 30, 0.3, 0.3],
    ["auto", 10, 0.3, 0.4],
    ["auto", 10, 0.95, 1],
    ["auto", 20, 0.6, 0.6],
    ["quality", 50, 0.3, 1],
    ["balanced", 10, 1, 0.7],
    ["performance", 10, 1, 0.4],
    ["turbo", 50, 0.6, 0.6],
  ])("%s at %f ms moves level %f to %f", (mode, interval, start, end) => {
    const q = new QualityController();
    feed(q, interval, 60, "hold");
    q.level = start;
    let report = null;
    while (!report) report = q.update(interval, interval / 1000, mode);
    expect(report.qualityLevel).toBeCloseTo(end, 10);
  });

  it.each([
    // starting level, work per drawn frame (ms), level after one evaluation
    [0.4, 20, 0.4],
    [0.4, 8, 0.5],
    [0.3, 20, 0.4],
    [0.6, 20, 0.7],
  ])(
    "from %f with drawn frames of %f ms of work, fast intervals lead to %f",
    (start, work, end) => {
      // Dropped frames make the intervals look fast; the work says what a
      // frame costs, and the level leaves frame dropping only if it fits.
      const q = new QualityController();
      feed(q, 16, 60, "hold");
      for (let i = 0; i < 20; i++) q.noteWork(work);
      q.level = start;
      let report = null;
      while (!report) report = q.update(16, 0.016, "auto");
      expect(report.qualityLevel).toBeCloseTo(end, 10);
    },
  );

  // Drives the controller as the frame loop does, on a 60 Hz display: a drawn
  // frame's work (`workAt` the level, ms) holds the next frame back to the
  // next display frame; a dropped frame costs nothing. Returns the level of
  // every display frame.
  function drive(q: QualityController, workAt: (level: number) => number, seconds: number) {
    const levels: number[] = [];
    let interval = 1000 / 60;
    for (let t = 0; t < seconds * 1000; t += interval) {
      q.update(interval, Math.min(interval / 1000, 0.1), "auto");
      if (q.skipThisFrame()) {
        interval = 1000 / 60;
      } else {
        const work = workAt(q.level);
        q.noteWork(work);
        interval = (Math.max(1, Math.ceil(work / (1000 / 60))) * 1000) / 60;
      }
      levels.push(q.level);
    }
    return levels;
  }
  const changes = (levels: number[]) =>
    levels.filter((v, i) => i > 0 && v !== levels[i - 1]).length;

  it.each([
    // work at level 0 and per unit of level, ms: loads that sit between two levels
    [2, 20],
    [10, 10],
    [5, 35],
  ])(
    "holds a load of %f + %f × level ms steady, trying the heavier level ever more seldom",
    (base, perLevel) => {
      const q = new QualityController();
      const levels = drive(q, (level) => base + perLevel * level, 90);
      // The last 30 s at 60 Hz: one try of the level above at most, which
      // falls back within a second.
      const tail = levels.slice(-30 * 60);
      expect(changes(tail)).toBeLessThanOrEqual(2);
      expect(tail.filter((v) => v !== tail[0]).length).toBeLessThan(60);
      // And it comes back to full quality once the load is gone.
      const light = drive(q, () => 3, 45);
      expect(light.at(-1)).toBe(1);
    },
  );

  it("keeps only the 60 most recent intervals", () => {
    const q = new QualityController();
    feed(q, 100, 70, "quality");
    feed(q, 10, 60, "quality");
    expect(q.samples).toHaveLength(60);
    expect(q.samples.every((v) => v === 10)).toBe(true);
  });

  it("skips every second frame below level 0.5 only", () => {
    const q = new QualityController();
    expect([1, 2, 3].map(() => q.skipThisFrame())).toEqual([false, false, false]);
    q.level = 0.45;
    expect([1, 2, 3, 4].map(() => q.skipThisFrame())).toEqual([false, true, false, true]);
  });
});

describe("effective counts", () => {
  it.each([
    // particleCount, level, reduced motion, particles
    [20, 1, false, 20],
    [20, 0.7, false, 14],
    [5, 0.7, false, 4],
    [200, 0.4, false, 80],
    [200, 1, true, 60],
    [20, 0.7, true, 4],
    [0, 1, false, 0],
    [-5, 1, false, 0],
    [1e9, 1, false, 1000],
  ])("%f particles at level %f (reduced %s) give %i", (count, level, reduced, expected) => {
    expect(effectiveParticleCount(count, level, reduced)).toBe(expected);
  });

  it.each([
    // trailLength, level, reduced motion, points
    [24, 1, false, 24],
    [24, 0.7, false, 17],
    [2, 0.3, false, 2],
    [3, 0.4, false, 2],
    [24, 1, true, 10],
    [4, 1, true, 2],
    [128, 0.4, true, 20],
    [1e9, 1, false, 1000],
  ])("trailLength %f at level %f (reduced %s) keeps %i points", (len, level, reduced, expected) => {
    expect(effectiveTrailLength(len, level, reduced)).toBe(expected);
  });

  it.each([
    [24, 1, 24],
    [24, 2, 48],
    [24, 0.5, 12],
    [2, 0.5, 2],
  ])("%i points at master scale %f hold %i", (len, scale, expected) => {
    expect(trailPointLimit(len, scale)).toBe(expected);
  });
});
