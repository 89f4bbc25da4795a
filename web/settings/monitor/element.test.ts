import { describe, expect, it } from "vitest";
import type { HostEvent } from "../../shared/bridge";
import type { SystemMetrics } from "../../shared/ipc";
import { mountMonitor, readOverlayQuality, readSessionStats, readSystemMetrics } from "./element";
import type { MonitorMetrics } from "./engine";
import { SYSTEM_CALL_TIMEOUT_MS, SYSTEM_POLL_MS } from "./constants";
import { FakeEnv } from "./fake-env";
import { initialMonitorState, MonitorStore, type MonitorState } from "./store";

const settle = () => new Promise<void>((ok) => setImmediate(ok));

// A host whose system metrics answer from a queue (an Error rejects) and whose
// events are delivered by `emit`.
function fakeHost(answers: (SystemMetrics | Error)[] = []) {
  const handlers = new Map<string, Set<(e: HostEvent<unknown>) => void>>();
  let calls = 0;
  let hold: Promise<void> | null = null;
  return {
    get calls() {
      return calls;
    },
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
    holdAnswers(p: Promise<void> | null) {
      hold = p;
    },
    emit(event: string, payload: unknown) {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    },
    async getSystemMetrics(): Promise<SystemMetrics> {
      calls++;
      if (hold) await hold;
      const a = answers.length > 1 ? answers.shift()! : answers[0];
      if (!a || a instanceof Error) throw a ?? new Error("no answer");
      return a;
    },
    async on<T>(event: string, handler: (e: HostEvent<T>) => void) {
      const h = handler as (e: HostEvent<unknown>) => void;
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(h);
      return () => void handlers.get(event)?.delete(h);
    },
  };
}

const metrics = (cpu: number | null, used = 4096, total = 16384, percent: number | null = 25) => ({
  cpuUsage: cpu,
  memoryUsedMb: used,
  memoryTotalMb: total,
  memoryPercent: percent,
});

// The window's visibility, switched by the test.
function fakeVisibility(hidden = false) {
  const listeners = new Set<() => void>();
  return {
    hidden: () => hidden,
    subscribe(onChange: () => void) {
      listeners.add(onChange);
      return () => void listeners.delete(onChange);
    },
    set(next: boolean) {
      hidden = next;
      for (const l of [...listeners]) l();
    },
    get listeners() {
      return listeners.size;
    },
  };
}

function mount(
  host: ReturnType<typeof fakeHost>,
  env = new FakeEnv(1000, 20),
  visibility = fakeVisibility(),
) {
  const store = new MonitorStore();
  const states: MonitorState[] = [];
  store.subscribe((s) => states.push(s));
  const monitor = mountMonitor({
    store,
    env,
    host,
    canvas: null,
    surfaceHost: { devicePixelRatio: () => 1, resizeTarget: null },
    visibility,
  });
  return { store, states, monitor, env };
}

describe("MonitorStore", () => {
  it("starts silky at 100 with a 16.67 ms average", () => {
    const s = new MonitorStore().value;
    expect(s).toEqual(initialMonitorState());
    expect([s.health.tier, s.health.score, s.frame.avgDelta, s.overlayFps]).toEqual([
      "silky",
      1,
      16.67,
      0,
    ]);
  });

  it("takes system figures from the engine only when they carry a memory total", () => {
    const store = new MonitorStore();
    store.setSystemMetrics(12, 4096, 16384, 25);
    const report = (system: MonitorMetrics["system"]): MonitorMetrics => ({
      ...initialMonitorState(),
      frame: { ...initialMonitorState().frame, avgDelta: 20 },
      system,
      frameHistory: [20],
    });
    store.update(report(metrics(50, 0, 0, 0)));
    expect(store.value.system).toEqual(metrics(12));
    expect(store.value.frame.avgDelta).toBe(20);
    store.update(report(metrics(70, 1, 2, 50)));
    expect(store.value.system).toEqual(metrics(70, 1, 2, 50));
  });
});

describe("reading host and overlay values", () => {
  it.each([
    [
      { fps: 60, qualityLevel: 0.85 },
      { fps: 60, quality: 0.85 },
    ],
    [
      { fps: 0, qualityLevel: 1 },
      { fps: 0, quality: 1 },
    ],
    [{ fps: "60", qualityLevel: 1 }, null],
    [{ fps: 60, qualityLevel: 1.5 }, null],
    [{ fps: -1, qualityLevel: 1 }, null],
    [{ fps: Infinity, qualityLevel: 1 }, null],
    [{ fps: 60 }, null],
    [null, null],
    ["fast", null],
  ])("overlay quality %j reads as %j", (payload, expected) => {
    expect(readOverlayQuality(payload)).toEqual(expected);
  });

  it.each([
    [{ uptime: 61, distance: 1234, clicks: 3, peakSpeed: 40 }, true],
    [{ uptime: 61, distance: 1234, clicks: 3 }, false],
    [{ uptime: 61, distance: -5, clicks: 3, peakSpeed: 40 }, false],
    [{ uptime: NaN, distance: 1, clicks: 3, peakSpeed: 40 }, false],
    [[], false],
  ])("overlay statistics %j are accepted: %s", (payload, ok) => {
    expect(readSessionStats(payload)).toEqual(ok ? payload : null);
  });

  it.each([
    [metrics(12.5), metrics(12.5)],
    [metrics(null, 0, 0, null), metrics(null, 0, 0, null)],
    [metrics(140, 10, 20, 50), metrics(100, 10, 20, 50)],
    [{ cpuUsage: "x", memoryUsedMb: -1, memoryTotalMb: NaN }, metrics(null, 0, 0, null)],
  ])("system metrics %j read as %j", (raw, expected) => {
    expect(readSystemMetrics(raw)).toEqual(expected);
  });
});

describe("monitor element", () => {
  it("starts the engine 500 ms after it is added and polls the host every 1000 ms", async () => {
    const host = fakeHost([metrics(97), new Error("busy"), metrics(12)]);
    const { store, states, monitor, env } = mount(host);
    env.advance(499);
    expect(states).toHaveLength(1);
    env.advance(1);
    expect(monitor.engine.running).toBe(true);
    expect(states).toHaveLength(2);
    expect(host.calls).toBe(0);

    env.advance(500);
    await settle();
    expect(host.calls).toBe(1);
    expect(store.value.system).toEqual(metrics(97));
    expect(monitor.engine.cpuPercent).toBe(97);
    env.advance(200);
    expect(store.value.health.components.pressure).toBe(0);
    // The engine's own reports leave the polled figures alone.
    expect(store.value.system).toEqual(metrics(97));

    // A failed poll keeps the last good values; the next one replaces them.
    env.advance(800);
    await settle();
    expect(host.calls).toBe(2);
    expect(store.value.system).toEqual(metrics(97));
    env.advance(1000);
    await settle();
    expect(host.calls).toBe(3);
    expect(store.value.system).toEqual(metrics(12));
    monitor.destroy();
  });

  it("shows an unknown CPU load as null and keeps scoring with the last known one", async () => {
    const host = fakeHost([metrics(50), metrics(null, 0, 0, 0)]);
    const { store, monitor, env } = mount(host);
    env.advance(1000);
    await settle();
    env.advance(1000);
    await settle();
    expect(store.value.system).toEqual(metrics(null, 0, 0, 0));
    expect(monitor.engine.cpuPercent).toBe(50);
    env.advance(200);
    expect(Number.isFinite(store.value.health.score)).toBe(true);
    monitor.destroy();
  });

  it("does not ask again while a poll is unanswered", async () => {
    const host = fakeHost([metrics(5)]);
    let release = () => {};
    host.holdAnswers(new Promise<void>((ok) => (release = ok)));
    const { store, monitor, env } = mount(host);
    env.advance(3000);
    await settle();
    expect(host.calls).toBe(1);
    host.holdAnswers(null);
    release();
    await settle();
    expect(store.value.system.cpuUsage).toBe(5);
    env.advance(1000);
    await settle();
    expect(host.calls).toBe(2);
    monitor.destroy();
  });

  it("gives up a call that never settles and asks again, dropping its late answer", async () => {
    const host = fakeHost([metrics(5), metrics(7)]);
    let release = () => {};
    host.holdAnswers(new Promise<void>((ok) => (release = ok)));
    const { store, monitor, env } = mount(host);
    env.advance(SYSTEM_POLL_MS + SYSTEM_CALL_TIMEOUT_MS - 1);
    await settle();
    expect(host.calls).toBe(1);
    env.advance(2 * SYSTEM_POLL_MS);
    await settle();
    expect(host.calls).toBe(2);
    // Both answers come; only the one still awaited counts.
    host.holdAnswers(null);
    release();
    await settle();
    expect(store.value.system.cpuUsage).toBe(7);
    env.advance(SYSTEM_POLL_MS);
    await settle();
    expect(host.calls).toBe(3);
    monitor.destroy();
    expect(env.pending).toBe(0);
  });

  it("hands the overlays' reports to the store, the latest one winning", async () => {
    const host = fakeHost([metrics(1)]);
    const { store, monitor } = mount(host);
    await settle();
    const a = { uptime: 61, distance: 1500, clicks: 2, peakSpeed: 30 };
    const b = { uptime: 3725, distance: 98000, clicks: 40, peakSpeed: 80 };
    host.emit("overlay-stats", a);
    expect(store.value.sessionStats).toEqual(a);
    host.emit("overlay-stats", b);
    expect(store.value.sessionStats).toEqual(b);
    host.emit("overlay-stats", a);
    expect(store.value.sessionStats).toEqual(a);
    host.emit("overlay-quality", { fps: 58, qualityLevel: 0.85 });
    host.emit("overlay-quality", { fps: 30, qualityLevel: 0.6 });
    expect([store.value.overlayFps, store.value.overlayQuality]).toEqual([30, 0.6]);
    // A malformed report changes nothing.
    host.emit("overlay-quality", { fps: 30 });
    host.emit("overlay-stats", { uptime: -1 });
    expect([store.value.overlayFps, store.value.sessionStats]).toEqual([30, a]);
    monitor.destroy();
  });

  it("leaves nothing running or listening once removed", async () => {
    const host = fakeHost([metrics(20)]);
    const { states, monitor, env } = mount(host);
    // Removed before the subscriptions have even been confirmed.
    monitor.destroy();
    await settle();
    expect([host.listeners("overlay-quality"), host.listeners("overlay-stats")]).toEqual([0, 0]);
    expect(env.pending).toBe(0);
    env.advance(5000);
    await settle();
    expect([host.calls, states.length]).toEqual([0, 1]);

    const later = mount(fakeHost([metrics(20)]));
    later.env.advance(2500);
    await settle();
    later.monitor.destroy();
    expect(later.env.pending).toBe(0);
    expect(later.monitor.engine.running).toBe(false);
  });

  it("measures and polls nothing while the window is hidden, and picks up when shown", async () => {
    const host = fakeHost([metrics(40)]);
    const visibility = fakeVisibility(true);
    const { store, monitor, env } = mount(host, new FakeEnv(1000, 20), visibility);
    env.advance(5000);
    await settle();
    expect([host.calls, monitor.engine.running, env.pending]).toEqual([0, false, 0]);
    // The overlays' reports wait, the latest of each kind, until it is shown.
    const stats = { uptime: 61, distance: 1500, clicks: 2, peakSpeed: 30 };
    host.emit("overlay-quality", { fps: 58, qualityLevel: 0.85 });
    host.emit("overlay-quality", { fps: 31, qualityLevel: 0.7 });
    host.emit("overlay-stats", stats);
    expect([store.value.overlayFps, store.value.sessionStats.uptime]).toEqual([0, 0]);

    visibility.set(false);
    await settle();
    expect([host.calls, monitor.engine.running]).toEqual([1, true]);
    expect(store.value.system.cpuUsage).toBe(40);
    expect([store.value.overlayFps, store.value.overlayQuality]).toEqual([31, 0.7]);
    expect(store.value.sessionStats).toEqual(stats);
    for (let i = 0; i < 2; i++) {
      env.advance(1000);
      await settle();
    }
    expect(host.calls).toBe(3);

    // Hidden for a long while: no stall is counted for the time away.
    const stalls = monitor.engine.stallDetector.stalls.length;
    visibility.set(true);
    expect([monitor.engine.running, env.pending]).toEqual([false, 0]);
    env.block(60_000);
    visibility.set(false);
    await settle();
    env.advance(1000);
    await settle();
    expect(monitor.engine.stallDetector.stalls.length).toBe(stalls);
    expect(host.calls).toBe(5);
    monitor.destroy();
    expect([visibility.listeners, env.pending]).toEqual([0, 0]);
  });

  it("drops a poll answer that arrives after removal", async () => {
    const host = fakeHost([metrics(33)]);
    let release = () => {};
    host.holdAnswers(new Promise<void>((ok) => (release = ok)));
    const { store, monitor, env } = mount(host);
    env.advance(1000);
    await settle();
    monitor.destroy();
    release();
    await settle();
    expect(store.value.system.cpuUsage).toBe(0);
  });
});
