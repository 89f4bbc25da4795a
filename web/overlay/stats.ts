// The usage statistics a page reports every two seconds from frames that draw.
import type { CursorTracker } from "./cursor";

export interface OverlayStats {
  uptime: number;
  distance: number;
  clicks: number;
  peakSpeed: number;
}

export const STATS_PERIOD_MS = 2000;

export class FrameStats {
  lastStatsTime = 0;

  constructor(readonly startTime: number) {}

  stats(t: number, cursor: CursorTracker): OverlayStats {
    return {
      uptime: Math.round((t - this.startTime) / 1000),
      distance: Math.round(cursor.totalDistance),
      clicks: cursor.clickCount,
      peakSpeed: Math.round(cursor.peakStep),
    };
  }

  // The report due at frame time t, if one is.
  due(t: number, cursor: CursorTracker): OverlayStats | null {
    if (!(t - this.lastStatsTime > STATS_PERIOD_MS)) return null;
    this.lastStatsTime = t;
    return this.stats(t, cursor);
  }
}
