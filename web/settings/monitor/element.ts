// The monitor element's life: what happens when it is added to the page and
// when it is removed. The host calls, timers and surface are passed in, so the
// whole life runs under fake timers in a test.
import type { HostEvent } from "../../shared/bridge";
import type { SystemMetrics } from "../../shared/ipc";
import { START_DELAY_MS, SYSTEM_CALL_TIMEOUT_MS, SYSTEM_POLL_MS } from "./constants";
import { SmoothnessMonitor, type SurfaceHost, type SystemSnapshot } from "./engine";
import type { MonitorEnv, TimerHandle } from "./env";
import type { MonitorStore, SessionStats } from "./store";

export interface MonitorHost {
  getSystemMetrics(): Promise<SystemMetrics>;
  on<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<(() => void) | undefined>;
}

export interface MonitorElementOptions {
  store: MonitorStore;
  env: MonitorEnv;
  host: MonitorHost;
  // The measuring surface; null leaves the engine measuring without drawing.
  canvas: HTMLCanvasElement | null;
  surfaceHost: SurfaceHost;
  // Whether the window is hidden, and news of it changing. While hidden the
  // monitor measures nothing and asks the host for nothing: nobody sees it, a
  // throttled hidden page would only count stalls that are not there, and a
  // program that sits in the tray all day should not wake for it.
  visibility?: MonitorVisibility;
}

export interface MonitorVisibility {
  hidden(): boolean;
  subscribe(onChange: () => void): () => void;
}

export interface MountedMonitor {
  readonly engine: SmoothnessMonitor;
  destroy(): void;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const nonNegative = (v: unknown): v is number => finite(v) && v >= 0;

// Overlay pages are other pages: their reports are checked before use, and a
// malformed one is dropped whole.
export function readOverlayQuality(payload: unknown): { fps: number; quality: number } | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { fps, qualityLevel } = payload as Record<string, unknown>;
  if (!nonNegative(fps) || !nonNegative(qualityLevel) || qualityLevel > 1) return null;
  return { fps, quality: qualityLevel };
}

export function readSessionStats(payload: unknown): SessionStats | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { uptime, distance, clicks, peakSpeed } = payload as Record<string, unknown>;
  if (![uptime, distance, clicks, peakSpeed].every(nonNegative)) return null;
  return {
    uptime: uptime as number,
    distance: distance as number,
    clicks: clicks as number,
    peakSpeed: peakSpeed as number,
  };
}

// The host sends null for a CPU or memory share it could not compute; that
// stays null (shown as unknown) rather than becoming a misleading 0.
export function readSystemMetrics(m: unknown): SystemSnapshot | null {
  if (typeof m !== "object" || m === null) return null;
  const { cpuUsage, memoryUsedMb, memoryTotalMb, memoryPercent } = m as Record<string, unknown>;
  return {
    cpuUsage: finite(cpuUsage) ? Math.min(100, Math.max(0, cpuUsage)) : null,
    memoryUsedMb: nonNegative(memoryUsedMb) ? memoryUsedMb : 0,
    memoryTotalMb: nonNegative(memoryTotalMb) ? memoryTotalMb : 0,
    memoryPercent: finite(memoryPercent) ? Math.min(100, Math.max(0, memoryPercent)) : null,
  };
}

export function mountMonitor(opts: MonitorElementOptions): MountedMonitor {
  const { store, env, host } = opts;
  let alive = true;
  const unlisteners: (() => void)[] = [];
  const subscribe = <T>(event: string, handler: (payload: T) => void) => {
    void host
      .on<T>(event, (e) => {
        if (alive) handler(e.payload);
      })
      .then((off) => {
        if (!off) return;
        if (alive) unlisteners.push(off);
        else off();
      });
  };

  const hidden = () => opts.visibility?.hidden() ?? false;
  // While the window is hidden the overlays' latest reports are kept and shown
  // when it comes back, instead of updating a view nobody sees.
  let heldQuality: { fps: number; quality: number } | null = null;
  let heldStats: SessionStats | null = null;

  // With several overlays each sends its own reports; the latest one wins.
  subscribe<unknown>("overlay-quality", (payload) => {
    const q = readOverlayQuality(payload);
    if (!q) return;
    if (hidden()) heldQuality = q;
    else store.setOverlayQuality(q.fps, q.quality);
  });
  subscribe<unknown>("overlay-stats", (payload) => {
    const s = readSessionStats(payload);
    if (!s) return;
    if (hidden()) heldStats = s;
    else store.setSessionStats(s);
  });

  const engine = new SmoothnessMonitor(env, { onMetricsUpdate: (m) => store.update(m) });
  if (opts.canvas) engine.attach(opts.canvas, opts.surfaceHost);

  let started = false;
  const startTimer = env.setTimeout(() => {
    started = true;
    if (!hidden()) engine.start();
  }, START_DELAY_MS);

  // One request at a time: a slow host is not asked again until it answers or
  // its time is up; an answer after that is dropped.
  let asking = 0;
  let calls = 0;
  let giveUp: TimerHandle | null = null;
  const poll = async () => {
    if (asking !== 0) return;
    const id = ++calls;
    asking = id;
    giveUp = env.setTimeout(() => {
      giveUp = null;
      asking = 0;
    }, SYSTEM_CALL_TIMEOUT_MS);
    try {
      const m = readSystemMetrics(await host.getSystemMetrics());
      if (!alive || asking !== id || !m) return;
      store.setSystemMetrics(m.cpuUsage, m.memoryUsedMb, m.memoryTotalMb, m.memoryPercent);
      engine.setCpuPercent(m.cpuUsage);
    } catch {
      // The call wrapper has logged it; the next poll tries again.
    } finally {
      if (asking === id) {
        asking = 0;
        if (giveUp !== null) env.clearTimeout(giveUp);
        giveUp = null;
      }
    }
  };
  let pollTimer: TimerHandle | null = hidden()
    ? null
    : env.setInterval(() => void poll(), SYSTEM_POLL_MS);
  const visibilityChanged = () => {
    if (!alive) return;
    if (hidden()) {
      engine.stop();
      if (pollTimer !== null) env.clearInterval(pollTimer);
      pollTimer = null;
    } else if (pollTimer === null) {
      if (heldQuality) store.setOverlayQuality(heldQuality.fps, heldQuality.quality);
      if (heldStats) store.setSessionStats(heldStats);
      heldQuality = null;
      heldStats = null;
      if (started) engine.start();
      void poll();
      pollTimer = env.setInterval(() => void poll(), SYSTEM_POLL_MS);
    }
  };
  const unwatchVisibility = opts.visibility?.subscribe(visibilityChanged);

  return {
    engine,
    destroy() {
      if (!alive) return;
      alive = false;
      unwatchVisibility?.();
      env.clearTimeout(startTimer);
      if (giveUp !== null) env.clearTimeout(giveUp);
      if (pollTimer !== null) env.clearInterval(pollTimer);
      engine.destroy();
      for (const off of unlisteners.splice(0)) off();
    },
  };
}
