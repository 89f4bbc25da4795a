// What the status bar and the diagnostics drawer show, as plain texts and
// colours, so the Svelte displays only lay them out.
import { TIER_COLOURS } from "./constants";
import type { MonitorState } from "./store";

export const DASH = "—";

export const tierColour = (state: MonitorState): string => TIER_COLOURS[state.health.tier];

export const scoreText = (score: number): string => String(Math.round(score * 100));

export const fixed1 = (v: number): string => v.toFixed(1);

// 59 → "59s", 61 → "1m1s", 3725 → "1h2m".
export function formatUptime(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m${s % 60}s`;
  return `${Math.floor(s / 3600)}h${Math.floor((s % 3600) / 60)}m`;
}

export function qualityColour(quality: number): string {
  if (quality >= 0.9) return "#34d399";
  if (quality >= 0.6) return "#fbbf24";
  return "#f87171";
}

export const SPARKLINE_WIDTH = 120;
export const SPARKLINE_HEIGHT = 24;

// Polyline points with the larger of 33 ms and the largest delta at the top;
// null when there are fewer than two points to join.
export function sparklinePoints(
  deltas: readonly number[],
  width = SPARKLINE_WIDTH,
  height = SPARKLINE_HEIGHT,
): string | null {
  const n = deltas.length;
  if (n < 2) return null;
  const top = Math.max(33, ...deltas);
  const round = (v: number) => Math.round(v * 100) / 100;
  return deltas
    .map((d, i) => `${round((i / (n - 1)) * width)},${round(height - (d / top) * height)}`)
    .join(" ");
}

export interface StatusFigures {
  avg: string;
  stalls: string;
  // Shown only while an overlay has reported its frame rate.
  overlay: { fps: string; quality: string; qualityColour: string } | null;
  // Shown only while an overlay has reported its statistics.
  usage: { uptime: string; clicks: string; distance: string } | null;
}

export function statusFigures(state: MonitorState): StatusFigures {
  const { overlayFps, overlayQuality, sessionStats } = state;
  return {
    avg: `${fixed1(state.frame.avgDelta)}ms avg`,
    stalls: `${state.stall.stallCount} stalls`,
    overlay:
      overlayFps > 0
        ? {
            fps: `overlay ${Math.round(overlayFps)}fps`,
            quality: `Q${Math.round(overlayQuality * 100)}%`,
            qualityColour: qualityColour(overlayQuality),
          }
        : null,
    usage:
      sessionStats.uptime > 0
        ? {
            uptime: formatUptime(sessionStats.uptime),
            clicks: `${sessionStats.clicks} clicks`,
            distance: `${fixed1(sessionStats.distance / 1000)}k px`,
          }
        : null,
  };
}

export interface DrawerRow {
  label: string;
  value: string;
  unit: string;
}

export interface DrawerColumn {
  title: string;
  rows: DrawerRow[];
}

const row = (label: string, value: string, unit = ""): DrawerRow => ({ label, value, unit });
const orDash = (known: boolean, value: () => string, unit: string) =>
  known ? { value: value(), unit } : { value: DASH, unit: "" };

export function drawerColumns(state: MonitorState): DrawerColumn[] {
  const { frame, stall, input, system } = state;
  const hasInput = input.sampleCount > 0;
  const cells = (label: string, c: { value: string; unit: string }) => row(label, c.value, c.unit);
  return [
    {
      title: "Frames",
      rows: [
        row("Avg Delta", fixed1(frame.avgDelta), "ms"),
        row("Jitter", fixed1(frame.jitter), "ms"),
        row("P95", fixed1(frame.p95), "ms"),
        row("P99", fixed1(frame.p99), "ms"),
        row("Spikes", String(frame.spikeCount)),
        row("Max", fixed1(frame.maxDelta), "ms"),
      ],
    },
    {
      title: "Interaction",
      rows: [
        row("Stalls", String(stall.stallCount)),
        row("Max Stall", stall.maxStall.toFixed(0), "ms"),
        cells(
          "Avg Input",
          orDash(hasInput, () => fixed1(input.avgDelay), "ms"),
        ),
        cells(
          "Worst Input",
          orDash(hasInput, () => fixed1(input.worstDelay), "ms"),
        ),
        row("Samples", String(input.sampleCount)),
      ],
    },
    {
      title: "System",
      rows: [
        cells(
          "CPU",
          orDash(system.cpuUsage !== null, () => system.cpuUsage!.toFixed(0), "%"),
        ),
        cells(
          "RAM",
          orDash(system.memoryPercent !== null, () => system.memoryPercent!.toFixed(0), "%"),
        ),
        cells(
          "Used",
          orDash(system.memoryTotalMb > 0, () => fixed1(system.memoryUsedMb / 1024), "GB"),
        ),
      ],
    },
  ];
}
