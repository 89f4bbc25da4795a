import { FRAME_WINDOW, MAX_FRAME_DELTA_MS, SPIKE_THRESHOLD_MS } from "./constants";
import { SampleRing } from "./sample-ring";

export interface FrameSnapshot {
  avgDelta: number;
  jitter: number;
  p95: number;
  p99: number;
  spikeCount: number;
  maxDelta: number;
}

export class FrameMonitor {
  readonly deltas = new SampleRing(FRAME_WINDOW);
  lastTimestamp = -1;

  // Returns the delta since the previous frame, 0 for the first one.
  recordFrame(t: number): number {
    if (this.lastTimestamp < 0) {
      this.lastTimestamp = t;
      return 0;
    }
    const d = t - this.lastTimestamp;
    this.lastTimestamp = t;
    if (d > 0 && d < MAX_FRAME_DELTA_MS) this.deltas.push(d);
    return d;
  }

  getSnapshot(): FrameSnapshot {
    const r = this.deltas;
    return {
      avgDelta: r.mean(),
      jitter: r.stddev(),
      p95: r.percentile(95),
      p99: r.percentile(99),
      spikeCount: r.countAbove(SPIKE_THRESHOLD_MS),
      maxDelta: r.max(),
    };
  }

  getRecentDeltas(k: number): number[] {
    return this.deltas.last(k);
  }

  reset(): void {
    this.deltas.clear();
    this.lastTimestamp = -1;
  }
}
