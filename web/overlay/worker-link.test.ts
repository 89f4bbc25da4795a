import { afterEach, describe, expect, it } from "vitest";
import { recordingContext } from "../shared/test-canvas";
import { OverlayRuntime, type RuntimeHost } from "./runtime";
import {
  logText,
  PageEnd,
  serveRuntime,
  type LinkPort,
  type PresentedRect,
  type StartInfo,
  type WorkerEnd,
} from "./worker-link";

// Both ends over a real message channel, the worker's end running a real
// runtime on a recording canvas.
const channels: MessageChannel[] = [];
afterEach(() => {
  for (const c of channels.splice(0)) {
    c.port1.close();
    c.port2.close();
  }
});

// Lets the channel deliver: bounded by turns of the event loop, not by time.
async function until(done: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => setImmediate(r));
  if (!done()) throw new Error(`never: ${what}`);
}

const INFO: StartInfo = {
  label: "overlay-1",
  native: true,
  timeOrigin: 0,
  devicePixelRatio: 1,
  reducedMotion: false,
  width: 400,
  height: 300,
};

function link() {
  const channel = new MessageChannel();
  channels.push(channel);
  const log: { kind: string; name: string; args?: unknown }[] = [];
  const host: RuntimeHost = {
    native: true,
    label: () => "overlay-1",
    call: <T>(cmd: string) => {
      log.push({ kind: "call", name: cmd });
      if (cmd !== "get_overlay_snapshot") return Promise.reject(new Error(`${cmd} refused`));
      const trails = [{ enabled: true, name: "Trail 1" }];
      return Promise.resolve({ enabled: true, settings: { global: {}, trails } } as T);
    },
    fire: (cmd, args) => void log.push({ kind: "fire", name: cmd, args }),
    send: (event, payload) => void log.push({ kind: "send", name: event, args: payload }),
    windowOp: () => {
      throw new Error("no window here");
    },
  };
  const frames: ((t: number) => void)[] = [];
  const presented: PresentedRect[][] = [];
  const lines: string[] = [];
  const page = new PageEnd(channel.port1 as unknown as LinkPort, {
    host,
    requestFrame: (cb) => void frames.push(cb),
    present: (rects) => void presented.push([...rects]),
    log: (level, text) => void lines.push(`${level} ${text}`),
  });
  let worker: { end: WorkerEnd; runtime: OverlayRuntime } | null = null;
  // The worker's own clock, which the test moves.
  const clock = { now: 0 };
  serveRuntime(channel.port2 as unknown as LinkPort, 500, (end) => {
    const rec = recordingContext();
    const canvas = { width: 0, height: 0 } as unknown as OffscreenCanvas;
    const runtime = new OverlayRuntime({ canvas, ctx: rec.ctx }, end.host, {
      now: () => end.now(clock.now),
      requestFrame: (cb) => end.requestFrame(cb),
      present: (r, px, more) => end.present(r, px, more),
      devicePixelRatio: end.info.devicePixelRatio,
      reducedMotion: false,
      random: () => 0.5,
      innerSize: () => end.size,
    });
    end.attach(runtime, (name) => {
      if (name !== "state") throw new Error(`no probe named ${name}`);
      return { enabled: runtime.global.overlayEnabled, drawn: runtime.drawnFrames };
    });
    runtime.sizeOverlayCanvas();
    void runtime.loadStartupSnapshot();
    runtime.requestNextFrame();
    worker = { end, runtime };
  });
  page.start(INFO);
  return { page, log, frames, presented, lines, clock, worker: () => worker };
}

describe("the runtime in a worker", () => {
  it("starts on the page's word, with the page's clock and window size", async () => {
    const l = link();
    await until(() => l.worker() !== null, "the worker started");
    const { end, runtime } = l.worker()!;
    // Its time origin lies 500 ms after the page's.
    expect(end.now(100)).toBe(600);
    expect(runtime.surfaceCanvas.width).toBe(400);
    l.page.size(640, 480);
    await until(() => runtime.surfaceCanvas.width === 640, "the new size");
    expect(runtime.surfaceCanvas.height).toBe(480);
    expect(end.host.label()).toBe("overlay-1");
  });

  it("asks the host through the page, and the host's refusal comes back as an error", async () => {
    const l = link();
    await until(() => l.log.some((m) => m.name === "overlay_renderer_heartbeat"), "snapshot");
    expect(await l.page.probe("state")).toEqual({ enabled: true, drawn: 0 });
    const { end } = l.worker()!;
    await expect(end.host.call("forget_everything")).rejects.toThrow("forget_everything refused");
    await expect(end.host.windowOp("outerPosition")).rejects.toThrow("no window here");
    await expect(l.page.probe("secrets")).rejects.toThrow("no probe named secrets");
  });

  it("draws on the page's display frames and hands each frame's rectangles over together", async () => {
    const l = link();
    await until(() => l.frames.length > 0, "a display frame asked for");
    await until(() => l.log.some((m) => m.name === "overlay_renderer_heartbeat"), "snapshot");
    l.page.event("not-an-event", { x: 1 });
    let t = 1000;
    for (let i = 0; i < 10; i++) {
      // The worker's time origin lies 500 ms after the page's.
      l.clock.now = (t += 16) - 500;
      // A page whose canvas shows nothing waits for the pointer to move.
      l.page.event("cursor-move", { x: 200, y: 150 + i });
      await until(() => l.frames.length > 0, `display frame ${i}`);
      l.frames.shift()!(t);
    }
    await until(() => l.presented.length > 0, "a frame presented");
    const { drawn } = (await l.page.probe("state")) as { drawn: number };
    expect(drawn).toBeGreaterThan(0);
    for (const rects of l.presented) {
      expect(rects.length).toBeGreaterThan(0);
      for (const r of rects) {
        expect(r.pixels).toBeInstanceOf(Uint8ClampedArray);
        expect(r.pixels.length).toBe(r.width * r.height * 4);
      }
    }
    // The page asks the worker for the whole canvas after its port failed.
    const before = l.presented.length;
    l.page.wholeFrame();
    await until(() => l.presented.length > before, "the whole canvas");
    const [whole] = l.presented[before];
    expect([whole.x, whole.y, whole.width, whole.height]).toEqual([0, 0, 400, 300]);
  });

  it("prints the worker's console lines on the page", async () => {
    const l = link();
    await until(() => l.worker() !== null, "the worker started");
    l.worker()!.end.log("warn", ["[overlay] odd:", { a: 1 }, 2]);
    await until(() => l.lines.length > 0, "a console line");
    expect(l.lines[0]).toBe('warn [overlay] odd: {"a":1} 2');
    expect(logText([new Error("boom")])).toContain("boom");
  });
});
