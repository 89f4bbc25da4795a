// The smoothness monitor's own work per display frame: the engine's tick on a
// synthetic 60 Hz clock, and at each scoring the store update and the redraw
// of the status bar and the open diagnostics drawer. Each case measures what
// one frame of the settings window pays for the monitor.
import { flushSync, mount } from "svelte";
import { SmoothnessMonitor } from "../settings/smoothness";
import type { MonitorEnv } from "../settings/monitor/env";
import { MonitorStore } from "../settings/monitor/store";
import MonitorDisplays from "./MonitorDisplays.svelte";

export interface MonitorBenchOptions {
  frames?: number;
  // Height of the measuring surface in CSS pixels: 0 as laid out in the window.
  surfaceHeight?: number;
  displays?: boolean;
}

export interface MonitorBenchResult {
  frames: number;
  meanMs: number;
  medianMs: number;
  // The worst one-second block, per frame.
  maxMs: number;
}

declare global {
  var __monitorBench: { run(options: MonitorBenchOptions): MonitorBenchResult } | undefined;
}

const FRAME_MS = 1000 / 60;
const BLOCK = 60;
const store = new MonitorStore();
const displays = document.getElementById("displays") as HTMLElement;
mount(MonitorDisplays, { target: displays, props: { store } });
flushSync();
(document.querySelector(".drawer .toggle") as HTMLButtonElement).click();
flushSync();

function run(options: MonitorBenchOptions): MonitorBenchResult {
  const frames = Math.max(1, Math.floor(options.frames ?? 3000));
  const warmup = 5 * BLOCK;
  let t = 10_000;
  // The bench drives every tick itself; nothing is scheduled.
  const env: MonitorEnv = {
    now: () => t,
    setTimeout: () => 0,
    clearTimeout: () => {},
    setInterval: () => 0,
    clearInterval: () => {},
    requestFrame: () => 0,
    cancelFrame: () => {},
  };
  const withDisplays = options.displays !== false;
  const engine = new SmoothnessMonitor(env, {
    onMetricsUpdate: (m) => {
      if (!withDisplays) return;
      store.update(m);
      flushSync();
    },
  });
  const box = document.querySelector(".surface-box") as HTMLElement;
  box.style.height = `${options.surfaceHeight ?? 0}px`;
  engine.attach(box.querySelector("canvas") as HTMLCanvasElement, {
    devicePixelRatio: () => window.devicePixelRatio || 1,
    resizeTarget: null,
  });
  engine.setCpuPercent(20);
  engine.start();

  // The clock's resolution is coarse (0.1 ms), so time whole seconds of
  // frames (60, with five scorings) and divide.
  const blocks: number[] = [];
  for (let i = 0; i < warmup + frames; i += BLOCK) {
    const start = performance.now();
    for (let j = 0; j < BLOCK; j++) {
      // A little pacing noise, so the statistics see realistic deltas.
      const k = i + j;
      t += FRAME_MS + (k % 7 === 0 ? 3 : 0) - (k % 11 === 0 ? 2 : 0);
      engine.tick(t);
    }
    if (i >= warmup) blocks.push((performance.now() - start) / BLOCK);
  }
  engine.destroy();

  // On a busy machine a block can also hold time the thread was preempted;
  // the median shows the work itself.
  const sorted = [...blocks].sort((a, b) => a - b);
  return {
    frames: blocks.length * BLOCK,
    meanMs: blocks.reduce((a, b) => a + b, 0) / blocks.length,
    medianMs: sorted[Math.floor(sorted.length / 2)],
    maxMs: sorted[sorted.length - 1],
  };
}

globalThis.__monitorBench = { run };
