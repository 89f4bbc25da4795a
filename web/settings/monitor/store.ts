// The monitor store: the latest figures for the displays. It is apart from the
// settings store and changes no settings. It follows Svelte's store contract
// (`subscribe`), and every change replaces the state object.
import type { FrameSnapshot } from "./frame-monitor";
import type { Health } from "./health-scorer";
import type { InputSnapshot } from "./input-tracker";
import type { StallSnapshot } from "./stall-detector";
import type { MonitorMetrics, SystemSnapshot } from "./engine";

export interface SessionStats {
  uptime: number;
  distance: number;
  clicks: number;
  peakSpeed: number;
}

export interface MonitorState {
  frame: FrameSnapshot;
  stall: StallSnapshot;
  input: InputSnapshot;
  system: SystemSnapshot;
  health: Health;
  frameHistory: number[];
  overlayFps: number;
  overlayQuality: number;
  sessionStats: SessionStats;
}

export function initialMonitorState(): MonitorState {
  return {
    frame: { avgDelta: 16.67, jitter: 0, p95: 16.67, p99: 16.67, spikeCount: 0, maxDelta: 16.67 },
    stall: { stallCount: 0, maxStall: 0 },
    input: { avgDelay: 0, worstDelay: 0, sampleCount: 0 },
    system: { cpuUsage: 0, memoryUsedMb: 0, memoryTotalMb: 0, memoryPercent: 0 },
    health: {
      tier: "silky",
      score: 1,
      components: { jitter: 1, stalls: 1, input: 1, spike: 1, pressure: 1 },
    },
    frameHistory: [],
    overlayFps: 0,
    overlayQuality: 1,
    sessionStats: { uptime: 0, distance: 0, clicks: 0, peakSpeed: 0 },
  };
}

type Subscriber = (state: MonitorState) => void;

export class MonitorStore {
  private state = initialMonitorState();
  private readonly subscribers = new Set<Subscriber>();

  get value(): MonitorState {
    return this.state;
  }

  subscribe(fn: Subscriber): () => void {
    this.subscribers.add(fn);
    fn(this.state);
    return () => {
      this.subscribers.delete(fn);
    };
  }

  // The engine knows no memory figures (it reports a total of 0), so its
  // `system` never replaces the one from the host poll.
  update(metrics: MonitorMetrics): void {
    const { frame, stall, input, health, frameHistory } = metrics;
    const system = metrics.system.memoryTotalMb > 0 ? metrics.system : this.state.system;
    this.set({ ...this.state, frame, stall, input, health, frameHistory, system });
  }

  setSystemMetrics(
    cpuUsage: number | null,
    memoryUsedMb: number,
    memoryTotalMb: number,
    memoryPercent: number | null,
  ): void {
    this.set({ ...this.state, system: { cpuUsage, memoryUsedMb, memoryTotalMb, memoryPercent } });
  }

  setOverlayQuality(fps: number, quality: number): void {
    this.set({ ...this.state, overlayFps: fps, overlayQuality: quality });
  }

  setSessionStats(stats: SessionStats): void {
    this.set({ ...this.state, sessionStats: { ...stats } });
  }

  private set(next: MonitorState): void {
    this.state = next;
    for (const fn of [...this.subscribers]) fn(next);
  }
}
