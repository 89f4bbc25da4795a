import { describe, expect, it } from "vitest";
import { OverlayRuntime, type FramePresenter, type RuntimeHost } from "./runtime";
import type { Rect } from "./region";
import { recordingContext } from "../shared/test-canvas";

interface Sent {
  kind: "call" | "fire" | "send";
  name: string;
  args?: unknown;
}

function setup(
  opts: {
    native?: boolean;
    snapshot?: unknown;
    snapshotError?: string;
    requestFrame?: (callback: (t: number) => void) => void;
    wait?: (ms: number, callback: () => void) => () => void;
    present?: FramePresenter;
  } = {},
) {
  const sent: Sent[] = [];
  let clock = 1000;
  const host: RuntimeHost = {
    native: opts.native ?? true,
    label: () => "overlay",
    call: <T>(name: string) => {
      sent.push({ kind: "call", name });
      return opts.snapshotError
        ? Promise.reject(new Error(opts.snapshotError))
        : Promise.resolve(opts.snapshot as T);
    },
    fire: (name, args) => void sent.push({ kind: "fire", name, args }),
    send: (name, args) => void sent.push({ kind: "send", name, args }),
    windowOp: () => Promise.reject(new Error("no window")),
  };
  const rec = recordingContext();
  const canvas = { width: 0, height: 0, style: {} } as unknown as HTMLCanvasElement;
  const runtime = new OverlayRuntime({ canvas, ctx: rec.ctx }, host, {
    now: () => clock,
    requestFrame: opts.requestFrame ?? (() => {}),
    wait: opts.wait,
    present: opts.present,
    devicePixelRatio: 2,
    reducedMotion: false,
    random: () => 0.5,
    innerSize: () => ({ width: 400, height: 300 }),
  });
  runtime.sizeOverlayCanvas();
  return {
    runtime,
    rec,
    sent,
    setClock: (t: number) => {
      clock = t;
    },
  };
}

describe("applySettings", () => {
  it.each([
    // activeTrailCount, the records' enabled values, slots switched on
    [2, [true, true, true, true], [true, true, false, false]],
    [4, [undefined, undefined, true, false], [true, false, true, false]],
    [0, [true, true, true, true], [false, false, false, false]],
    [3, ["yes", true], [true, true, false, false]],
  ])("count %i with records %j enables %j", (count, enabled, expected) => {
    const { runtime } = setup();
    const trails = enabled.map((e) => (e === undefined ? {} : { enabled: e }));
    runtime.applySettings({ global: { activeTrailCount: count }, trails });
    expect(runtime.trails.map((t) => t.enabled)).toEqual(expected);
  });

  it("names unnamed slots, resets missing globals to defaults and trims trails", () => {
    const { runtime } = setup();
    runtime.applySettings({ global: { masterScale: 2, overlayEnabled: true }, trails: [] });
    expect(runtime.global.masterScale).toBe(2);
    runtime.states[1].trail.push(...Array.from({ length: 30 }, () => ({ x: 0, y: 0, speed: 0 })));
    runtime.applySettings({
      global: { overlayEnabled: false, masterOpacity: "loud" },
      trails: [{ name: "" }, { name: "Comet", trailLength: 9.6 }],
    });
    expect(runtime.global.masterScale).toBe(1);
    expect(runtime.global.masterOpacity).toBe(1);
    expect(runtime.targetVisibility).toBe(0);
    expect(runtime.trails.map((t) => t.name)).toEqual(["Trail 1", "Comet", "Trail 3", "Trail 4"]);
    expect(runtime.states[1].trail).toHaveLength(10);
  });

  it("keeps the records when a payload has no global or no trails", () => {
    const { runtime } = setup();
    runtime.applySettings({
      global: { overlayEnabled: true, activeTrailCount: 2 },
      trails: [{}, { enabled: true, leashLength: 90 }],
    });
    runtime.targetVisibility = 0;
    runtime.applySettings({ trails: [] });
    expect(runtime.global.activeTrailCount).toBe(2);
    expect(runtime.trails[1].leashLength).toBe(90);
    expect(runtime.targetVisibility).toBe(1);
    runtime.applySettings(null);
    runtime.applySettings("junk");
    expect(runtime.trails[1].enabled).toBe(true);
  });
});

describe("start-up snapshot", () => {
  it("lets the snapshot's switch win over its settings and sends one heartbeat", async () => {
    const { runtime, sent } = setup({
      snapshot: {
        enabled: false,
        revision: 2,
        settings: { global: { overlayEnabled: true }, trails: [] },
      },
    });
    await runtime.loadStartupSnapshot();
    expect(runtime.targetVisibility).toBe(0);
    expect(runtime.global.overlayEnabled).toBe(false);
    expect(sent.filter((s) => s.kind === "fire")).toEqual([
      { kind: "fire", name: "overlay_renderer_heartbeat", args: { label: "overlay" } },
    ]);
  });

  it("requests a repair when the snapshot fails and stays hidden", async () => {
    const { runtime, sent } = setup({ snapshotError: "overlay state lock poisoned" });
    await runtime.loadStartupSnapshot();
    expect(runtime.targetVisibility).toBe(0);
    expect(sent.map((s) => s.name)).toEqual(["get_overlay_snapshot", "repair_overlay"]);
  });

  it("outside the host follows its own switch and asks nothing", async () => {
    const { runtime, sent } = setup({ native: false });
    await runtime.loadStartupSnapshot();
    expect(runtime.targetVisibility).toBe(1);
    runtime.onVisibilityChange(true);
    expect(sent).toEqual([]);
  });
});

describe("cursor handling", () => {
  it("maps screen to canvas, places the orbs around the first position and counts steps", () => {
    const { runtime } = setup();
    runtime.fit.offsetX = 1920;
    runtime.fit.offsetY = -100;
    runtime.onCursorMove({ x: 1920 + 200, y: -100 + 100 });
    expect([runtime.cursorX, runtime.cursorY]).toEqual([100, 50]);
    const d = 0.35 * 70;
    const placed = runtime.states.map((s) => [s.orbX, s.orbY]);
    expect(placed[0]).toEqual([100 + d, 50]);
    expect(placed[1][0]).toBeCloseTo(100);
    expect(placed[1][1]).toBeCloseTo(50 + d);
    expect(placed[2][0]).toBeCloseTo(100 - d);
    expect(placed[3][1]).toBeCloseTo(50 - d);
    expect(runtime.cursor.totalDistance).toBeCloseTo(Math.hypot(100, 50));

    runtime.onCursorMove({ x: "1", y: 0 });
    runtime.onCursorMove(null);
    expect([runtime.cursorX, runtime.cursorY]).toEqual([100, 50]);
  });

  it.each([
    [0, false],
    [0.5, false],
    [0.6, true],
  ])("a step of %f logical px counts as activity: %s", (step, active) => {
    const { runtime, setClock } = setup();
    runtime.onCursorMove({ x: 0, y: 0 });
    runtime.cursor.lastActivityTime = 0;
    setClock(5000);
    runtime.onCursorMove({ x: step * 2, y: 0 });
    expect(runtime.cursor.lastActivityTime > 0).toBe(active);
  });
});

// Hundreds of frames through the recording canvas: slow on a busy machine.
describe("frame loop", { timeout: 30_000 }, () => {
  it("takes a baseline first, clears only a dirty canvas and stops drawing when faded out", () => {
    const { runtime, rec } = setup();
    runtime.applySettings({ global: { overlayEnabled: true }, trails: [{}] });
    runtime.onCursorMove({ x: 100, y: 100 });
    runtime.renderFrame(0);
    expect(rec.calls).toHaveLength(0);
    for (let t = 16; t <= 1600; t += 16) runtime.renderFrame(t);
    expect(runtime.fade).toBeGreaterThan(0.99);
    expect(rec.named("arc").length).toBeGreaterThan(0);
    expect(runtime.states[0].trail).toHaveLength(24);

    runtime.applySettings({ global: { overlayEnabled: false }, trails: [] });
    let t = 1600;
    while (runtime.fade >= 0.01) runtime.renderFrame((t += 16));
    const settled = rec.calls.length;
    expect(rec.calls[settled - 1].name).toBe("clearRect");
    for (let i = 0; i < 100; i++) runtime.renderFrame((t += 16));
    expect(rec.calls).toHaveLength(settled);
  });

  it("draws every other frame below half quality and dims after the idle delay", () => {
    const { runtime, rec, setClock } = setup();
    runtime.applySettings({
      global: { overlayEnabled: true, autoDim: true, autoDimDelay: 3, autoDimOpacity: 0.2 },
      // No particles: only the frame count and the dim matter here.
      trails: [{ particleCount: 0 }],
    });
    setClock(100);
    runtime.onCursorMove({ x: 100, y: 100 });
    runtime.fade = 1;
    runtime.quality.level = 0.45;
    runtime.renderFrame(100);
    const drawn: boolean[] = [];
    for (let i = 1; i <= 4; i++) {
      const before = rec.named("save").length;
      runtime.renderFrame(100 + i * 16);
      drawn.push(rec.named("save").length > before);
    }
    expect(drawn).toEqual([true, false, true, false]);
    // A frame that comes a display frame late had the one to drop pass while
    // the last one drew: it draws.
    let late = 100 + 4 * 16;
    for (const gap of [33, 33, 16, 16, 33]) {
      const before = rec.named("save").length;
      runtime.renderFrame((late += gap));
      drawn.push(rec.named("save").length > before);
    }
    expect(drawn.slice(4)).toEqual([true, true, true, false, true]);

    runtime.quality.level = 1;
    let t = 200;
    while (t < 3050) runtime.renderFrame((t += 16));
    expect(runtime.dim).toBeCloseTo(1);
    while (t < 8000) runtime.renderFrame((t += 16));
    expect(runtime.dim).toBeCloseTo(0.2, 2);
  });
});

describe("rest rate", { timeout: 30_000 }, () => {
  // A page whose pointer moved at 100 ms. `run(n)` shows it n display frames
  // 16 ms apart and returns, per frame, the step the simulation took in ms
  // (0 for a frame that did not draw).
  function resting(trail: Record<string, unknown> = {}, env: Parameters<typeof setup>[0] = {}) {
    const { runtime, setClock } = setup(env);
    runtime.applySettings({ global: { overlayEnabled: true }, trails: [trail] });
    let t = 100;
    setClock(t);
    runtime.onCursorMove({ x: 100, y: 100 });
    runtime.fade = 1;
    runtime.renderFrame(t);
    let step = 0;
    const draw = runtime.renderer.drawFrame.bind(runtime.renderer);
    runtime.renderer.drawFrame = (input, env, states) => {
      step = input.dt;
      draw(input, env, states);
    };
    // Moves the clock on by `ms` and returns its reading.
    const tick = (ms: number): number => {
      setClock((t += ms));
      return t;
    };
    const run = (n: number): number[] => {
      const steps: number[] = [];
      for (let i = 0; i < n; i++) {
        step = 0;
        runtime.renderFrame((t += 16));
        steps.push(Math.round(step * 1000));
      }
      return steps;
    };
    // Input arrives half way to the next display frame.
    const input = (act: (r: OverlayRuntime) => void) => {
      setClock(t + 8);
      act(runtime);
    };
    return { runtime, run, input, tick, lastStep: () => Math.round(step * 1000) };
  }

  it("draws every frame for a second after the pointer moved, then every second frame over both", () => {
    const { run, input } = resting();
    expect(new Set(run(62))).toEqual(new Set([16]));
    expect(run(10)).toEqual([0, 32, 0, 32, 0, 32, 0, 32, 0, 32]);

    // The first movement draws on the next display frame, stepping from the
    // last drawn one.
    input((r) => r.onCursorMove({ x: 140, y: 100 }));
    expect(run(4)).toEqual([16, 16, 16, 16]);
    run(10);
    run(60);
    expect(run(3)).toEqual([0, 32, 0]);
    input((r) => r.onCursorMove({ x: 180, y: 100 }));
    expect(run(3)).toEqual([32, 16, 16]);
  });

  it("waits out the left-out frame on a timer in the live loop, and wakes on movement", () => {
    const frames: ((t: number) => void)[] = [];
    const waits: { ms: number; fire: () => void; cancelled: boolean }[] = [];
    const { runtime, tick, lastStep } = resting(
      {},
      {
        requestFrame: (f) => frames.push(f),
        wait: (ms, fire) => {
          const w = { ms, fire, cancelled: false };
          waits.push(w);
          return () => void (w.cancelled = true);
        },
      },
    );
    runtime.requestNextFrame();
    // Display frames for as long as the loop asks for them: the second after
    // the movement, and the first frame of the rest.
    let t = 0;
    for (let shown = 0; frames.length > 0 && shown < 200; shown++) frames.shift()!((t = tick(16)));
    expect(t).toBeGreaterThan(1100);
    expect(t).toBeLessThan(1200);
    expect(waits).toHaveLength(1);
    expect(waits[0].ms).toBeCloseTo(2 * (1000 / 60));

    // Each wait stands for two display frames, the second of which draws over both.
    for (let i = 0; i < 3; i++) {
      const [display, drawn] = [runtime.displayFrames, runtime.drawnFrames];
      tick(34);
      waits.at(-1)!.fire();
      expect([runtime.displayFrames - display, runtime.drawnFrames - drawn, lastStep()]).toEqual([
        2, 1, 34,
      ]);
      expect(waits).toHaveLength(2 + i);
      expect(frames).toHaveLength(0);
    }

    // The resting pointer sent again changes nothing; movement ends the wait,
    // and the next display frame draws, stepping from the last drawn one.
    tick(10);
    runtime.onCursorMove({ x: 100, y: 100 });
    expect([waits.at(-1)!.cancelled, frames.length]).toEqual([false, 0]);
    runtime.onCursorMove({ x: 140, y: 100 });
    expect([waits.at(-1)!.cancelled, frames.length]).toEqual([true, 1]);
    frames.shift()!(tick(6));
    expect(lastStep()).toBe(16);
    expect(frames).toHaveLength(1);

    // A click ends it the same way.
    while (waits.every((w) => w.cancelled)) frames.shift()!(tick(16));
    runtime.onCursorClick({ x: 140, y: 100 });
    expect([waits.at(-1)!.cancelled, frames.length]).toEqual([true, 1]);

    // Hidden, the page rests on display frames, which a hidden page does not
    // get: on the timer it would go on drawing unseen.
    while (waits.every((w) => w.cancelled)) frames.shift()!(tick(16));
    runtime.onVisibilityChange(true);
    expect([waits.at(-1)!.cancelled, frames.length]).toEqual([true, 1]);
    const waited = waits.length;
    for (let i = 0; i < 120; i++) frames.shift()!(tick(16));
    expect([waits.length, frames.length]).toEqual([waited, 1]);
    runtime.onVisibilityChange(false);
    for (let i = 0; i < 3 && frames.length > 0; i++) frames.shift()!(tick(16));
    expect(waits.length).toBe(waited + 1);
  });

  it("draws on the next frame after a click", () => {
    const { run, input } = resting();
    run(80);
    expect(run(2)).toEqual([0, 32]);
    input((r) => r.onCursorClick({ x: 100, y: 100 }));
    expect(run(3)).toEqual([16, 16, 16]);
  });

  it.each([
    ["an idle pattern runs", { idleTimeout: 1.5, idlePattern: "orbit" }, false],
    ["echoes fade", { trailEcho: true, trailEchoInterval: 0.5 }, false],
    ["afterimages fade", { afterimages: true, afterimageCount: 4 }, false],
    ["bursts fly", { randomBursts: true, burstFrequency: 1 }, false],
    ["a click's well lives", { gravityWell: true }, true],
  ])("draws every frame while %s", (_, trail, click) => {
    const { run, input } = resting(trail);
    run(100);
    if (click) {
      input((r) => r.onCursorClick({ x: 100, y: 100 }));
      // Past the second in which the click alone keeps every frame.
      run(70);
    }
    expect(new Set(run(10))).toEqual(new Set([16]));
  });
});

describe("frames the host presents", { timeout: 30_000 }, () => {
  const covers = (r: Rect, x: number, y: number) =>
    r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;

  it("hand over each changed rectangle with its pixels: what was cleared and what was drawn", () => {
    const sent: { rect: Rect; length: number }[] = [];
    const { runtime } = setup({
      present: (rect, pixels) => sent.push({ rect: { ...rect }, length: pixels.length }),
    });
    runtime.applySettings({ global: { overlayEnabled: true }, trails: [{ particleCount: 0 }] });
    runtime.onCursorMove({ x: 100, y: 100 });
    runtime.fade = 1;
    let t = 0;
    runtime.renderFrame(t);
    for (let i = 0; i < 60; i++) runtime.renderFrame((t += 16));
    // The canvas was new at first: it went over whole once.
    expect(sent[0].rect).toEqual({ x: 0, y: 0, width: 800, height: 600 });
    // The orb, in backing-store pixels.
    const orb = () => [runtime.states[0].orbX * 2, runtime.states[0].orbY * 2] as const;
    const [x0, y0] = orb();
    expect(covers(sent.at(-1)!.rect, x0, y0)).toBe(true);
    expect(sent.every((f) => f.length === f.rect.width * f.rect.height * 4)).toBe(true);

    // Moved far, the next frames hand over the old place too, now cleared.
    runtime.onCursorMove({ x: 700, y: 500 });
    sent.length = 0;
    runtime.renderFrame((t += 16));
    expect(sent.some((f) => covers(f.rect, x0, y0))).toBe(true);
    for (let i = 0; i < 120; i++) runtime.renderFrame((t += 16));
    sent.length = 0;
    runtime.renderFrame((t += 16));
    expect(sent.length).toBeGreaterThan(0);
    expect(sent.some((f) => covers(f.rect, x0, y0))).toBe(false);

    // Switched off: the last frames clear what is left, then nothing more goes.
    runtime.applySettings({ global: { overlayEnabled: false }, trails: [] });
    while (runtime.fade >= 0.01) runtime.renderFrame((t += 16));
    runtime.renderFrame((t += 16));
    const last = sent.length;
    expect(sent[last - 1].rect).toEqual({ x: 0, y: 0, width: 800, height: 600 });
    for (let i = 0; i < 30; i++) runtime.renderFrame((t += 16));
    expect(sent).toHaveLength(last);
  });
});

describe("sleeping", { timeout: 30_000 }, () => {
  it("asks for no display frame while nothing shows and goes on stepping on cursor events", () => {
    const frames: ((t: number) => void)[] = [];
    const { runtime, rec, setClock } = setup({
      native: false,
      requestFrame: (f) => frames.push(f),
    });
    runtime.applySettings({ global: { overlayEnabled: true }, trails: [{ particleCount: 0 }] });
    let t = 1000;
    runtime.requestNextFrame();
    frames.shift()!(t);
    // Nothing to show before the first cursor event: no frame is asked for.
    expect(frames).toHaveLength(0);
    expect(runtime.sleeping).toBe(true);

    // Cursor events step the page until its first drawing wakes the loop.
    let events = 0;
    while (frames.length === 0 && events < 200) {
      setClock((t += 16));
      runtime.onCursorMove({ x: 200, y: 200 });
      events++;
    }
    expect(frames).toHaveLength(1);
    expect(rec.named("arc").length).toBeGreaterThan(0);

    // The pointer leaves for another monitor: the loop runs until the trail has
    // followed it off this canvas, then sleeps.
    runtime.onCursorMove({ x: 50_000, y: 200 });
    let n = 0;
    while (frames.length > 0 && n++ < 2000) frames.shift()!((t += 16));
    expect(frames).toHaveLength(0);
    const calls = rec.calls.length;
    const orbX = runtime.states[0].orbX;
    for (let i = 0; i < 10; i++) {
      setClock((t += 16));
      runtime.onCursorMove({ x: 50_000, y: 200 });
    }
    // Still simulated, so the orb arrives where the other monitors expect it,
    // but nothing is drawn and no frame is asked for.
    expect(runtime.states[0].orbX).toBeGreaterThan(orbX);
    expect(rec.calls).toHaveLength(calls);
    expect(frames).toHaveLength(0);

    // Back over this canvas, the loop wakes again.
    for (let i = 0; i < 400 && frames.length === 0; i++) {
      setClock((t += 16));
      runtime.onCursorMove({ x: 200, y: 200 });
    }
    expect(frames).toHaveLength(1);
  });

  it("makes up the frames missed while the cursor rested, keeping in step with a drawing page", () => {
    // Both pages sleep, the trail being on another monitor; one hears of the
    // resting cursor at every poll, the other only every 31st, as the host sends it.
    const pages = [0, 1].map(() => {
      const frames: ((t: number) => void)[] = [];
      const page = setup({ native: false, requestFrame: (f) => frames.push(f) });
      page.runtime.applySettings({
        global: { overlayEnabled: true },
        trails: [{ particleCount: 0 }],
      });
      page.runtime.requestNextFrame();
      frames.shift()!(1000);
      return { ...page, frames };
    });
    let t = 1000;
    // Moving, resting for half a second, moving again.
    for (let i = 0; i <= 104; i++) {
      t += 16;
      const x = 50_000 + (i < 60 ? i * 12 : i < 100 ? 720 : 720 + (i - 99) * 40);
      pages.forEach((p, n) => {
        p.setClock(t);
        if (n === 0 || i < 61 || i >= 100 || i % 31 === 0) p.runtime.onCursorMove({ x, y: 200 });
      });
    }
    const [every, few] = pages.map((p) => p.runtime.states[0]);
    expect(Math.hypot(every.orbVx, every.orbVy)).toBeGreaterThan(1);
    // Without the made-up frames, or with them made at the new position, the
    // orb here is 3 to 22 pixels off.
    expect(Math.abs(few.orbX - every.orbX)).toBeLessThan(0.1);
    expect(Math.abs(few.orbY - every.orbY)).toBeLessThan(0.1);
    // Steps that draw nothing are no display frames: no quality report.
    expect(pages.flatMap((p) => p.sent).filter((s) => s.name === "overlay-quality")).toEqual([]);
    expect(pages.map((p) => [p.runtime.sleeping, p.frames.length])).toEqual([
      [true, 0],
      [true, 0],
    ]);
  });

  it("keeps asking for frames after a frame that threw", () => {
    const frames: ((t: number) => void)[] = [];
    const { runtime, rec, setClock } = setup({
      native: false,
      requestFrame: (f) => frames.push(f),
    });
    runtime.applySettings({ global: { overlayEnabled: true }, trails: [{}] });
    runtime.requestNextFrame();
    let t = 1000;
    // Cursor events until the page draws, then display frames.
    for (let i = 0; i < 60 || frames.length === 0; i++) {
      setClock((t += 16));
      if (frames.length > 0) frames.shift()!(t);
      else runtime.onCursorMove({ x: 200, y: 200 });
    }
    rec.failNext("arc");
    expect(() => frames.shift()!((t += 16))).toThrow();
    expect(frames).toHaveLength(1);
  });
});

describe("statistics", () => {
  it("go out from the first drawn frame past 2 s of page clock, then every 2 s", () => {
    const { runtime, sent } = setup({ native: false });
    // Echoes keep every frame drawn after the pointer came to rest.
    runtime.applySettings({
      global: { overlayEnabled: true },
      trails: [{ particleCount: 0, trailEcho: true }],
    });
    runtime.onCursorMove({ x: 100, y: 0 });
    runtime.onCursorMove({ x: 160, y: 80 });
    // Loaded at 1000 ms; nothing is drawn until the fade is under way.
    for (let t = 1000; t <= 6300; t += 100) runtime.renderFrame(t);
    const stats = sent.filter((s) => s.name === "overlay-stats");
    expect(stats.map((s) => s.args)).toEqual([
      { uptime: 1, distance: 100, clicks: 0, peakSpeed: 50 },
      { uptime: 3, distance: 100, clicks: 0, peakSpeed: 50 },
      { uptime: 5, distance: 100, clicks: 0, peakSpeed: 50 },
    ]);
  });
});
