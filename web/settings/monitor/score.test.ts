import { describe, expect, it } from "vitest";
import { TIER_COLOURS, type Tier } from "./constants";
import { FakeEnv } from "./fake-env";
import type { FrameSnapshot } from "./frame-monitor";
import { advanceSpring, FollowerRenderer } from "./follower";
import { HealthScorer, tierFor } from "./health-scorer";
import type { InputSnapshot } from "./input-tracker";
import type { StallSnapshot } from "./stall-detector";
import { SmoothnessMonitor, type MonitorMetrics } from "./engine";
import { recordingContext } from "../../shared/test-canvas";

const calmFrame: FrameSnapshot = {
  avgDelta: 16.7,
  jitter: 0,
  p95: 16.7,
  p99: 16.7,
  spikeCount: 0,
  maxDelta: 16.7,
};
const noStalls: StallSnapshot = { stallCount: 0, maxStall: 0 };
const noInput: InputSnapshot = { avgDelay: 0, worstDelay: 0, sampleCount: 0 };

interface Inputs {
  frame?: Partial<FrameSnapshot>;
  stall?: Partial<StallSnapshot>;
  input?: Partial<InputSnapshot>;
  cpu?: number;
}

function scoreOnce(inputs: Inputs, scorer = new HealthScorer(() => 0)) {
  return scorer.score(
    { ...calmFrame, ...inputs.frame },
    { ...noStalls, ...inputs.stall },
    { ...noInput, ...inputs.input },
    inputs.cpu ?? 0,
  );
}

describe("HealthScorer", () => {
  it("gives full marks and silky for empty snapshots at no CPU load", () => {
    const h = scoreOnce({ frame: { avgDelta: 0, p95: 0, p99: 0, maxDelta: 0 } });
    expect(h).toEqual({
      tier: "silky",
      score: 1,
      components: { jitter: 1, stalls: 1, input: 1, spike: 1, pressure: 1 },
    });
  });

  it.each([
    // component, inputs, expected component value
    ["jitter", { frame: { jitter: 1 } }, 1],
    ["jitter", { frame: { jitter: 6.5 } }, 0.5],
    ["jitter", { frame: { jitter: 12 } }, 0],
    ["jitter", { frame: { jitter: 40 } }, 0],
    ["stalls", { stall: { stallCount: 4 } }, 0.5],
    ["stalls", { stall: { stallCount: 8 } }, 0],
    ["stalls", { stall: { stallCount: 100 } }, 0],
    ["input", { input: { avgDelay: 2, sampleCount: 1 } }, 1],
    ["input", { input: { avgDelay: 26, sampleCount: 3 } }, 0.5],
    ["input", { input: { avgDelay: 50, sampleCount: 3 } }, 0],
    // With no samples the delay figure is ignored.
    ["input", { input: { avgDelay: 500, sampleCount: 0 } }, 1],
    ["spike", { frame: { maxDelta: 18 } }, 1],
    ["spike", { frame: { maxDelta: 59 } }, 0.5],
    ["spike", { frame: { maxDelta: 100 } }, 0],
    ["pressure", { cpu: 30 }, 1],
    ["pressure", { cpu: 62.5 }, 0.5],
    ["pressure", { cpu: 95 }, 0],
    ["pressure", { cpu: 100 }, 0],
  ] as const)("%s component for %j is %d", (name, inputs, expected) => {
    expect(scoreOnce(inputs).components[name]).toBeCloseTo(expected, 12);
  });

  it.each([
    // a component at no marks removes its weight from the raw score
    ["jitter", { frame: { jitter: 12 } }, 0.3],
    ["stalls", { stall: { stallCount: 8 } }, 0.25],
    ["input", { input: { avgDelay: 50, sampleCount: 1 } }, 0.25],
    ["spike", { frame: { maxDelta: 100 } }, 0.1],
    ["pressure", { cpu: 95 }, 0.1],
  ] as const)("%s weighs %d, smoothed in at 0.15", (_name, inputs, weight) => {
    // From 1, the smoothed score is 0.85 + 0.15 × raw.
    expect(scoreOnce(inputs).score).toBeCloseTo(0.85 + 0.15 * (1 - weight), 12);
  });

  it.each([
    [0.92, "silky"],
    [0.9199, "smooth"],
    [0.75, "smooth"],
    [0.55, "sticky"],
    [0.35, "hitching"],
    [0.3499, "cooked"],
    [0, "cooked"],
  ] as const)("a smoothed score of %d is %s", (score, tier) => {
    expect(tierFor(score)).toBe(tier);
  });

  it("shows a new tier only after it has been computed for 500 ms", () => {
    let now = 0;
    const s = new HealthScorer(() => now);
    s.smoothedScore = 0.8;
    const shown = (t: number) => {
      now = t;
      return scoreOnce({ frame: { jitter: 3.2 } }, s).tier;
    };
    // raw 0.8 holds the smoothed score at 0.8: "smooth" from the first scoring.
    expect([shown(0), shown(200), shown(400), shown(499)]).toEqual([
      "silky",
      "silky",
      "silky",
      "silky",
    ]);
    expect(shown(500)).toBe("smooth");
    expect(s.pendingTier).toBeNull();
  });

  it("restarts the wait when the current tier or a third tier comes back", () => {
    let now = 0;
    const s = new HealthScorer(() => now);
    const at = (t: number, score: number) => {
      now = t;
      s.smoothedScore = score;
      // raw = 1 nudges the smoothed score up a little without changing tier here.
      return scoreOnce({}, s).tier;
    };
    expect(at(0, 0.8)).toBe("silky");
    expect(at(200, 0.95)).toBe("silky"); // current tier again: the wait is dropped
    expect(at(400, 0.8)).toBe("silky");
    expect(at(600, 0.6)).toBe("silky"); // a third tier restarts the wait
    expect(at(800, 0.8)).toBe("silky");
    expect(at(1200, 0.8)).toBe("silky");
    expect(at(1300, 0.8)).toBe("smooth");
  });

  it("falls from silky straight to cooked at the tenth scoring of a raw score of 0", () => {
    let now = 0;
    const s = new HealthScorer(() => now);
    const dead = { frame: { jitter: 12, maxDelta: 100 }, stall: { stallCount: 8 }, cpu: 95 };
    const run = [];
    for (let i = 0; i < 10; i++) {
      now = i * 200;
      const h = scoreOnce({ ...dead, input: { avgDelay: 50, sampleCount: 1 } }, s);
      run.push([h.tier, tierFor(h.score)]);
      expect(h.score).toBeCloseTo(0.85 ** (i + 1), 12);
    }
    expect(run.map((r) => r[1])).toEqual([
      "smooth",
      "sticky",
      "sticky",
      "hitching",
      "hitching",
      "hitching",
      "cooked",
      "cooked",
      "cooked",
      "cooked",
    ]);
    expect(run.map((r) => r[0])).toEqual([...Array(9).fill("silky"), "cooked"]);
    s.reset();
    expect([s.smoothedScore, s.currentTier, s.pendingTier]).toEqual([1, "silky", null]);
  });
});

describe("follower", () => {
  it("steps the spring velocity first, then position, with the step capped at 0.1 s", () => {
    const s = { x: 0, y: 0, vx: 0, vy: 0 };
    advanceSpring(s, 10, -10, 0.01);
    expect(s.vx).toBeCloseTo(18, 12);
    expect(s.x).toBeCloseTo(0.18, 12);
    expect(s.y).toBeCloseTo(-0.18, 12);
    const capped = { x: 0, y: 0, vx: 0, vy: 0 };
    const tenth = { x: 0, y: 0, vx: 0, vy: 0 };
    advanceSpring(capped, 10, 0, 2);
    advanceSpring(tenth, 10, 0, 0.1);
    expect(capped).toEqual(tenth);
  });

  it("keeps 24 trail points and marks slow frames with red dots", () => {
    const r = new FollowerRenderer();
    for (let i = 0; i < 30; i++) r.pushTrailPoint(i, i, i === 27 ? 40 : 16);
    expect(r.trail).toHaveLength(24);
    expect(r.trail[0].x).toBe(6);
    const rec = recordingContext();
    r.drawTrail(rec.ctx, TIER_COLOURS.silky);
    const dots = rec.named("fill");
    expect(dots).toHaveLength(1);
    // Point 27 is index 21 of 24.
    expect(dots[0].fillStyle).toBe(`rgba(239, 68, 68, ${(21 / 24) * 0.5})`);
    expect(rec.named("stroke")).toHaveLength(22);
  });

  it.each([
    ["silky", 0],
    ["sticky", 0],
    ["hitching", 1],
    ["cooked", 1],
  ] as [Tier, number][])("draws a vignette for %s: %d", (tier, vignettes) => {
    const rec = recordingContext();
    new FollowerRenderer().drawBackground(rec.ctx, 200, 100, tier);
    expect(rec.gradients).toHaveLength(vignettes);
    // Grid dots at 40, 80, 120, 160 across and 40, 80 down.
    expect(rec.named("fillRect").filter((c) => c.args[2] === 1)).toHaveLength(8);
  });
});

// A stand-in surface: a canvas whose parent box is `w` × `h`.
function fakeSurface(w: number, h: number) {
  const rec = recordingContext();
  const listeners = new Map<string, unknown>();
  const canvas = {
    width: 0,
    height: 0,
    style: {} as Record<string, string>,
    parentElement: { getBoundingClientRect: () => ({ width: w, height: h }) },
    getContext: () => rec.ctx,
    getBoundingClientRect: () => ({ left: 10, top: 20 }),
    addEventListener: (type: string, fn: unknown) => listeners.set(type, fn),
    removeEventListener: (type: string) => listeners.delete(type),
  };
  return { canvas: canvas as unknown as HTMLCanvasElement, rec, listeners, raw: canvas };
}

function engineOn(env: FakeEnv) {
  const reports: MonitorMetrics[] = [];
  const engine = new SmoothnessMonitor(env, { onMetricsUpdate: (m) => reports.push(m) });
  return { engine, reports };
}

describe("SmoothnessMonitor", () => {
  it("scores at once on start, then every 200 ms of frames", () => {
    // A 20 ms beat puts a frame exactly on every 200 ms boundary.
    const env = new FakeEnv(1000, 20);
    const { engine, reports } = engineOn(env);
    engine.start();
    expect(reports).toHaveLength(1);
    expect(reports[0]).toMatchObject({
      frame: { avgDelta: 0, jitter: 0, maxDelta: 0, spikeCount: 0 },
      stall: { stallCount: 0 },
      input: { sampleCount: 0 },
      system: { cpuUsage: 0, memoryUsedMb: 0, memoryTotalMb: 0, memoryPercent: 0 },
      health: { tier: "silky", score: 1 },
      frameHistory: [],
    });
    env.advance(2000);
    expect(reports).toHaveLength(11);
    const last = reports[10];
    expect(last.frameHistory).toEqual(Array(60).fill(20));
    expect(last.frame).toEqual({ ...last.frame, avgDelta: 20, jitter: 0, spikeCount: 0 });
    expect(last.health.tier).toBe("silky");
  });

  it("feeds pointer presses and the CPU load into the score", () => {
    const env = new FakeEnv(1000);
    const { engine, reports } = engineOn(env);
    engine.start();
    engine.setCpuPercent(95);
    engine.setCpuPercent(null);
    engine.setCpuPercent(Number.NaN);
    engine.handlePointerDown({ timeStamp: env.now() - 4 } as PointerEvent);
    env.advance(400);
    const r = reports.at(-1)!;
    expect(r.system.cpuUsage).toBe(95);
    expect(r.health.components.pressure).toBe(0);
    expect(r.input).toEqual({ avgDelay: 12, worstDelay: 12, sampleCount: 1 });
  });

  it("reports a blocked thread as a stall and a spike, and the tier falls", () => {
    const env = new FakeEnv(1000);
    const { engine, reports } = engineOn(env);
    engine.start();
    env.advance(1000);
    env.advance(150);
    env.block(300);
    env.advance(3000);
    const r = reports.at(-1)!;
    expect(r.stall.stallCount).toBe(1);
    expect(r.frame.spikeCount).toBe(1);
    expect(r.frame.maxDelta).toBeGreaterThan(300);
    expect(r.health.tier).not.toBe("silky");
    expect(engine.currentTier).toBe(r.health.tier);
  });

  it("stops without a pending frame or probe, and destroy forgets everything", () => {
    const env = new FakeEnv(1000);
    const { engine, reports } = engineOn(env);
    engine.start();
    env.advance(500);
    engine.stop();
    expect(env.pending).toBe(0);
    const n = reports.length;
    env.advance(1000);
    expect(reports).toHaveLength(n);
    engine.start();
    expect(reports).toHaveLength(n + 1);
    engine.destroy();
    expect(env.pending).toBe(0);
    expect(engine.frameMonitor.deltas.length).toBe(0);
    expect(engine.healthScorer.smoothedScore).toBe(1);
  });

  it("draws the follower chasing the surface centre, and nothing on an empty surface", () => {
    const env = new FakeEnv(1000);
    const { engine } = engineOn(env);
    const s = fakeSurface(200, 100);
    engine.attach(s.canvas, { devicePixelRatio: () => 2, resizeTarget: null });
    expect([s.raw.width, s.raw.height, s.raw.style.width]).toEqual([400, 200, "200px"]);
    expect([...s.listeners.keys()].sort()).toEqual([
      "pointerdown",
      "pointerenter",
      "pointerleave",
      "pointermove",
    ]);
    engine.start();
    env.advance(3000);
    expect(engine.spring.x).toBeCloseTo(100, 0);
    expect(engine.spring.y).toBeCloseTo(50, 0);
    expect(s.rec.named("setTransform").at(-1)?.args).toEqual([2, 0, 0, 2, 0, 0]);

    // Inside the surface the follower chases the pointer instead.
    engine.handlePointerEnter();
    engine.handlePointerMove({ clientX: 40, clientY: 50 } as PointerEvent);
    env.advance(3000);
    expect(engine.spring.x).toBeCloseTo(30, 0);
    expect(engine.spring.y).toBeCloseTo(30, 0);

    const empty = fakeSurface(300, 0);
    engine.attach(empty.canvas, { devicePixelRatio: () => Number.NaN, resizeTarget: null });
    expect(s.listeners.size).toBe(0);
    expect(engine.dpr).toBe(1);
    env.advance(500);
    expect(empty.rec.calls).toHaveLength(0);
    engine.destroy();
    expect(empty.listeners.size).toBe(0);
  });
});
