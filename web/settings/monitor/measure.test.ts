import { describe, expect, it } from "vitest";
import { FakeEnv } from "./fake-env";
import { FrameMonitor } from "./frame-monitor";
import { InputTracker } from "./input-tracker";
import { SampleRing } from "./sample-ring";
import { StallDetector } from "./stall-detector";

function ring(capacity: number, values: number[]): SampleRing {
  const r = new SampleRing(capacity);
  for (const v of values) r.push(v);
  return r;
}

describe("SampleRing", () => {
  it("answers 0 or nothing for every operation when empty", () => {
    const r = new SampleRing(4);
    expect([r.length, r.mean(), r.stddev(), r.max(), r.percentile(50), r.get(0)]).toEqual([
      0, 0, 0, 0, 0, 0,
    ]);
    expect(r.toArray()).toEqual([]);
    expect(r.last(3)).toEqual([]);
    expect(r.countAbove(-1)).toBe(0);
  });

  it("keeps the newest values once full, oldest first", () => {
    const r = ring(3, [1, 2, 3, 4, 5]);
    expect(r.length).toBe(3);
    expect(r.toArray()).toEqual([3, 4, 5]);
    expect([r.get(0), r.get(2), r.get(3), r.get(-1), r.get(0.5)]).toEqual([3, 5, 0, 0, 0]);
    expect(r.last(2)).toEqual([4, 5]);
    expect(r.last(10)).toEqual([3, 4, 5]);
    // Statistics cover only what is held.
    expect(r.mean()).toBe(4);
    expect(r.max()).toBe(5);
    r.clear();
    expect(r.toArray()).toEqual([]);
    r.push(7);
    expect([r.toArray(), r.mean()]).toEqual([[7], 7]);
  });

  it.each([
    // values, mean, population stddev, max
    [[5], 5, 0, 5],
    [[2, 4, 4, 4, 5, 5, 7, 9], 5, 2, 9],
    [[1, 3], 2, 1, 3],
    [[-3, -1], -2, 1, -1],
  ])("statistics of %j", (values, mean, sd, max) => {
    const r = ring(10, values);
    expect(r.mean()).toBeCloseTo(mean, 12);
    expect(r.stddev()).toBeCloseTo(sd, 12);
    expect(r.max()).toBe(max);
  });

  it.each([
    // values, p, element at min(floor(p / 100 × count), count − 1) of the sorted copy
    [[5, 1, 3], 0, 1],
    [[5, 1, 3], 50, 3],
    [[5, 1, 3], 66, 3],
    [[5, 1, 3], 67, 5],
    [[5, 1, 3], 100, 5],
    [[10, 2, 30, 4], 50, 10],
  ])("percentile of %j at %d is %d, without interpolation", (values, p, expected) => {
    const r = ring(10, values);
    expect(r.percentile(p)).toBe(expected);
    // The ring itself is not reordered.
    expect(r.toArray()).toEqual(values);
  });

  it("takes p95 and p99 of a full window at indices 285 and 297", () => {
    const values = Array.from({ length: 300 }, (_, i) => ((i * 7) % 300) + 1);
    const r = ring(300, values);
    expect(r.percentile(95)).toBe(286);
    expect(r.percentile(99)).toBe(298);
  });

  it("counts only values strictly above the threshold", () => {
    expect(ring(5, [33, 33.5, 10, 40]).countAbove(33)).toBe(2);
  });
});

describe("FrameMonitor", () => {
  it("starts with an all-zero snapshot", () => {
    expect(new FrameMonitor().getSnapshot()).toEqual({
      avgDelta: 0,
      jitter: 0,
      p95: 0,
      p99: 0,
      spikeCount: 0,
      maxDelta: 0,
    });
  });

  it("yields deltas and records only those between 0 and 2000 ms", () => {
    const m = new FrameMonitor();
    const times = [100, 116, 149, 182.5, 2182.5, 4181.5, 4181.5, 4170];
    expect(times.map((t) => m.recordFrame(t))).toEqual([0, 16, 33, 33.5, 2000, 1999, 0, -11.5]);
    expect(m.deltas.toArray()).toEqual([16, 33, 33.5, 1999]);
    const s = m.getSnapshot();
    // 33 ms exactly is not a spike; 33.5 and 1999 are.
    expect(s.spikeCount).toBe(2);
    expect(s.maxDelta).toBe(1999);
    expect(m.getRecentDeltas(2)).toEqual([33.5, 1999]);
    m.reset();
    expect([m.recordFrame(5000), m.deltas.length]).toEqual([0, 0]);
  });
});

describe("InputTracker", () => {
  it.each([
    // press, frame, samples recorded
    [100, 116, [16]],
    [100, 100, [0]],
    [100, 1099, [999]],
    [100, 1100, []],
    [100, 1300, []],
    [100, 90, []],
  ])("a press at %d and a frame at %d records %j", (press, frame, recorded) => {
    const t = new InputTracker();
    t.recordPointerDown(press);
    t.recordFrameAfterInput(frame);
    expect(t.delays.toArray()).toEqual(recorded);
    // The pending press is used up either way.
    expect(t.pendingInputTime).toBeNull();
    t.recordFrameAfterInput(frame + 16);
    expect(t.delays.length).toBe(recorded.length);
  });

  it("measures from the latest press and summarises the delays", () => {
    const t = new InputTracker();
    t.recordFrameAfterInput(50);
    t.recordPointerDown(100);
    t.recordPointerDown(110);
    t.recordFrameAfterInput(120);
    t.recordPointerDown(200);
    t.recordFrameAfterInput(230);
    expect(t.getSnapshot()).toEqual({ avgDelay: 20, worstDelay: 30, sampleCount: 2 });
    t.recordPointerDown(300);
    t.reset();
    t.recordFrameAfterInput(310);
    expect(t.getSnapshot()).toEqual({ avgDelay: 0, worstDelay: 0, sampleCount: 0 });
  });
});

describe("StallDetector", () => {
  it("counts a 300 ms block of the thread as one stall of 250 ms overshoot", () => {
    const env = new FakeEnv(0);
    const d = new StallDetector(env);
    d.start();
    env.advance(1000);
    expect(d.getSnapshot()).toEqual({ stallCount: 0, maxStall: 0 });
    // The block starts 150 ms after a probe; the next probe, due 50 ms into
    // it, runs when the block ends, 450 ms after the previous probe.
    env.advance(150);
    env.block(300);
    env.advance(0);
    expect(d.stalls).toEqual([{ overshoot: 250, timestamp: 1450 }]);
    env.advance(2000);
    expect(d.getSnapshot()).toEqual({ stallCount: 1, maxStall: 250 });
  });

  it.each([
    // gap between two probes, stall recorded
    [249, false],
    [250, false],
    [251, true],
    [260, true],
  ])("a probe %d ms after the previous one records a stall: %s", (gap, stall) => {
    const env = new FakeEnv(0);
    const d = new StallDetector(env);
    d.start();
    env.block(gap);
    env.advance(0);
    expect(d.stalls).toEqual(stall ? [{ overshoot: gap - 200, timestamp: gap }] : []);
  });

  it("keeps the last 100 stalls with no time window, and stops cleanly", () => {
    const env = new FakeEnv(0);
    const d = new StallDetector(env);
    d.start();
    d.start();
    for (let i = 1; i <= 101; i++) {
      env.block(200 + 50 + i);
      env.advance(0);
    }
    expect(d.getSnapshot()).toEqual({ stallCount: 100, maxStall: 151 });
    expect(d.stalls[0].overshoot).toBe(52);
    env.advance(60_000);
    expect(d.getSnapshot().stallCount).toBe(100);

    d.stop();
    expect(env.pending).toBe(0);
    env.block(5000);
    env.advance(1000);
    expect(d.getSnapshot().stallCount).toBe(100);
    d.reset();
    expect(d.getSnapshot()).toEqual({ stallCount: 0, maxStall: 0 });
  });
});
