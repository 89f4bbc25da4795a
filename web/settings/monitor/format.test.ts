import { describe, expect, it } from "vitest";
import {
  drawerColumns,
  formatUptime,
  qualityColour,
  sparklinePoints,
  statusFigures,
} from "./format";
import { initialMonitorState, type MonitorState } from "./store";

function state(patch: Partial<MonitorState> = {}): MonitorState {
  return { ...initialMonitorState(), ...patch };
}

const rowsOf = (s: MonitorState) =>
  Object.fromEntries(
    drawerColumns(s).flatMap((c) => c.rows.map((r) => [r.label, `${r.value}${r.unit}`])),
  );

describe("display figures", () => {
  it.each([
    [0, "0s"],
    [59, "59s"],
    [60, "1m0s"],
    [61, "1m1s"],
    [3599, "59m59s"],
    [3600, "1h0m"],
    [3725, "1h2m"],
    [90061, "25h1m"],
  ])("uptime %d shows as %s", (s, text) => {
    expect(formatUptime(s)).toBe(text);
  });

  it.each([
    [1, "#34d399"],
    [0.9, "#34d399"],
    [0.89, "#fbbf24"],
    [0.6, "#fbbf24"],
    [0.59, "#f87171"],
  ])("quality %d is drawn in %s", (q, colour) => {
    expect(qualityColour(q)).toBe(colour);
  });

  it("scales the sparkline to 33 ms or the largest delta, and skips it below two points", () => {
    expect(sparklinePoints([])).toBeNull();
    expect(sparklinePoints([16])).toBeNull();
    expect(sparklinePoints([0, 33, 16.5])).toBe("0,24 60,0 120,12");
    expect(sparklinePoints([50, 100])).toBe("0,12 120,0");
  });

  it("shows the overlay and usage groups only once an overlay has reported", () => {
    const initial = statusFigures(state());
    expect(initial).toEqual({ avg: "16.7ms avg", stalls: "0 stalls", overlay: null, usage: null });
    const reported = statusFigures(
      state({
        overlayFps: 59.6,
        overlayQuality: 0.845,
        sessionStats: { uptime: 61, distance: 12345, clicks: 7, peakSpeed: 90 },
        stall: { stallCount: 3, maxStall: 120 },
      }),
    );
    expect(reported).toEqual({
      avg: "16.7ms avg",
      stalls: "3 stalls",
      overlay: { fps: "overlay 60fps", quality: "Q85%", qualityColour: "#fbbf24" },
      usage: { uptime: "1m1s", clicks: "7 clicks", distance: "12.3k px" },
    });
  });

  it("fills the drawer, with dashes for figures that are not known", () => {
    expect(rowsOf(state())).toEqual({
      "Avg Delta": "16.7ms",
      Jitter: "0.0ms",
      P95: "16.7ms",
      P99: "16.7ms",
      Spikes: "0",
      Max: "16.7ms",
      Stalls: "0",
      "Max Stall": "0ms",
      "Avg Input": "—",
      "Worst Input": "—",
      Samples: "0",
      CPU: "0%",
      RAM: "0%",
      Used: "—",
    });
    const known = rowsOf(
      state({
        input: { avgDelay: 12.34, worstDelay: 30, sampleCount: 2 },
        stall: { stallCount: 1, maxStall: 250.6 },
        system: { cpuUsage: 12.6, memoryUsedMb: 10240, memoryTotalMb: 16384, memoryPercent: 62.5 },
      }),
    );
    expect(known).toMatchObject({
      "Avg Input": "12.3ms",
      "Worst Input": "30.0ms",
      Samples: "2",
      "Max Stall": "251ms",
      CPU: "13%",
      RAM: "63%",
      Used: "10.0GB",
    });
    const unknown = rowsOf(
      state({
        system: { cpuUsage: null, memoryUsedMb: 0, memoryTotalMb: 0, memoryPercent: 40 },
      }),
    );
    expect([unknown.CPU, unknown.RAM, unknown.Used]).toEqual(["—", "40%", "—"]);
  });
});
