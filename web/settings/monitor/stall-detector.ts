import { STALL_KEEP, STALL_PROBE_MS, STALL_THRESHOLD_MS } from "./constants";
import type { MonitorEnv, TimerHandle } from "./env";

export interface Stall {
  overshoot: number;
  timestamp: number;
}

export interface StallSnapshot {
  stallCount: number;
  maxStall: number;
}

// A probe scheduled every 200 ms: when the page's thread is busy (or the page
// is throttled) the probe runs late, and a lateness above 50 ms is a stall.
// Stalls are never forgotten except by `reset`, up to the last 100.
export class StallDetector {
  readonly stalls: Stall[] = [];
  lastCheck = 0;
  timerId: TimerHandle | null = null;
  running = false;

  constructor(private readonly env: Pick<MonitorEnv, "now" | "setTimeout" | "clearTimeout">) {}

  start(): void {
    if (this.running) return;
    this.running = true;
    this.lastCheck = this.env.now();
    this.probe();
  }

  stop(): void {
    this.running = false;
    if (this.timerId !== null) this.env.clearTimeout(this.timerId);
    this.timerId = null;
  }

  private probe(): void {
    if (!this.running) return;
    const now = this.env.now();
    const overshoot = now - (this.lastCheck + STALL_PROBE_MS);
    if (overshoot > STALL_THRESHOLD_MS) {
      this.stalls.push({ overshoot, timestamp: now });
      if (this.stalls.length > STALL_KEEP) this.stalls.shift();
    }
    this.lastCheck = now;
    this.timerId = this.env.setTimeout(() => this.probe(), STALL_PROBE_MS);
  }

  getSnapshot(): StallSnapshot {
    let maxStall = 0;
    for (const s of this.stalls) if (s.overshoot > maxStall) maxStall = s.overshoot;
    return { stallCount: this.stalls.length, maxStall };
  }

  reset(): void {
    this.stalls.length = 0;
  }
}
