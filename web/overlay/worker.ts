// The overlay's runtime in its worker (see worker-link.ts): it draws on an
// OffscreenCanvas and reaches the host, the display frames and the frame
// port through the page.
import { installBenchHook, type BenchOptions } from "./bench";
import { OverlayRuntime } from "./runtime";
import { startLive } from "./start";
import { serveRuntime, type LinkPort, type LogLevel } from "./worker-link";

serveRuntime(globalThis as unknown as LinkPort, performance.timeOrigin, (end) => {
  // The worker's console lines go to the page's, which the host writes out.
  for (const level of ["log", "warn", "error"] as LogLevel[]) {
    console[level] = (...args: unknown[]) => end.log(level, args);
  }
  addEventListener("error", (e) => {
    console.error("[overlay] FATAL ERROR:", e.message, e.filename, e.lineno, e.colno, e.error);
  });
  addEventListener("unhandledrejection", (e) => {
    console.error("[overlay] UNHANDLED REJECTION:", e.reason);
  });

  const info = end.info;
  // Sized to the window by the start below.
  const canvas = new OffscreenCanvas(1, 1);
  const ctx = canvas.getContext("2d", {
    alpha: true,
    willReadFrequently: true,
  }) as unknown as CanvasRenderingContext2D | null;
  if (!ctx) throw new Error("the overlay worker has no 2D canvas");
  const runtime = new OverlayRuntime({ canvas, ctx }, end.host, {
    now: () => end.now(performance.now()),
    requestFrame: (cb) => end.requestFrame(cb),
    wait: (ms, cb) => {
      const timer = setTimeout(cb, ms);
      return () => clearTimeout(timer);
    },
    present: (rect, pixels, more) => end.present(rect, pixels, more),
    devicePixelRatio: info.devicePixelRatio,
    reducedMotion: info.reducedMotion,
    innerSize: () => end.size,
  });
  if (info.label) runtime.label = info.label;

  // The measuring hook is compiled into the test build of the pages only.
  let probe: ((name: string, args: unknown) => unknown) | undefined;
  if (__VELIX_TEST_HOOKS__) {
    installBenchHook(runtime);
    probe = (name, args) => {
      const hook = globalThis.__velixBench;
      if (!hook) throw new Error("no measuring hook");
      if (name === "run") return hook.run(args as BenchOptions);
      if (name === "frames") return hook.frames();
      throw new Error(`no probe named ${name}`);
    };
  }
  end.attach(runtime, probe);
  startLive(runtime, end.host);
});
