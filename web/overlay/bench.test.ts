import { describe, expect, it } from "vitest";
import { runBench } from "./bench";
import { OverlayRuntime, type RuntimeHost } from "./runtime";
import { recordingContext } from "../shared/test-canvas";

const host: RuntimeHost = {
  native: false,
  label: () => "overlay",
  call: () => Promise.reject(new Error("no host")),
  fire: () => {},
  send: () => {},
  windowOp: () => Promise.reject(new Error("no window")),
};

describe("bench hook", { timeout: 30_000 }, () => {
  it("keeps the time effects coming in every run, not only the first", () => {
    const canvas = { width: 0, height: 0, style: {} } as unknown as HTMLCanvasElement;
    const runtime = new OverlayRuntime({ canvas, ctx: recordingContext().ctx }, host, {
      now: () => 0,
      requestFrame: () => {},
      devicePixelRatio: 1,
      reducedMotion: false,
      random: () => 0.5,
      innerSize: () => ({ width: 400, height: 300 }),
    });
    runtime.sizeOverlayCanvas();
    const payload = {
      global: { overlayEnabled: true },
      trails: [{ enabled: true, afterimages: true, afterimageCount: 5, trailEcho: true }],
    };
    const options = { payload, frames: 90, warmupFrames: 0 };
    for (let run = 0; run < 3; run++) {
      runBench(runtime, options);
      const state = runtime.states[0];
      // Afterimages live 60 frames and echoes 2 s: only a run that made new
      // ones has them at its end.
      expect(state.afterimages.length).toBe(5);
      expect(Math.min(...state.afterimages.map((a) => a.age))).toBe(1);
      expect(state.echoes.length).toBeGreaterThan(0);
    }
  });
});
