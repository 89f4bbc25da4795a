// Entry of the overlay page: wires the runtime to the document, the host
// bridge and the display-frame callback, in the start-up order the host expects.
// Where the host presents the frames, the runtime runs in a worker (see
// worker-link.ts) and the page relays for it.
import {
  bytesAsText,
  framePort,
  hostPresenter,
  isInHost,
  windowLabel,
  windowOp,
} from "../shared/bridge";
import { call, fire, on, send } from "../shared/ipc";
import { installBenchHook } from "./bench";
import type { Rect } from "./region";
import { OverlayRuntime, type RuntimeHost } from "./runtime";
import { startLive } from "./start";
import {
  dispatchEvent,
  LINKED_EVENTS,
  PageEnd,
  type LinkPort,
  type PresentedRect,
} from "./worker-link";

declare global {
  // Keeps the runtime on the page where it would run in a worker (test build only).
  var __velixRuntimeOnPage: boolean | undefined;
}

window.addEventListener("error", (e) => {
  console.error("[overlay] FATAL ERROR:", e.message, e.filename, e.lineno, e.colno, e.error);
});
window.addEventListener("unhandledrejection", (e) => {
  console.error("[overlay] UNHANDLED REJECTION:", e.reason);
});

const canvas = document.getElementById("overlay-canvas") as HTMLCanvasElement;
const native = isInHost();
const label = native ? windowLabel() : "";
if (native && !label) {
  console.warn("[overlay] could not resolve native window label:", "empty label");
}

const host: RuntimeHost = {
  native,
  label: windowLabel,
  call,
  fire,
  send: (event, payload) => void send(event, payload),
  windowOp,
};

// Frames go over the web process's own path while it takes them; after a
// failure, as messages, and then the whole canvas once, since part of what
// was on its way may be lost.
const presenter = hostPresenter();
const asText = bytesAsText();
let port = framePort();
let streamed = false;

// Hands the host one rectangle; true when the whole canvas must follow.
function deliver(r: Rect, pixels: Uint8ClampedArray, more: boolean): boolean {
  if (port) {
    if (port(r.x, r.y, r.width, r.height, pixels, more)) {
      streamed = true;
      return false;
    }
    port = null;
  }
  if (presenter && asText) {
    presenter({ x: r.x, y: r.y, width: r.width, height: r.height, pixels: asText(pixels) });
  }
  return streamed;
}

// What the page drives, wherever the runtime runs.
interface Driver {
  event(name: string, payload: unknown): void;
  resized(): void;
  visibility(hidden: boolean): void;
}

function runOnPage(present: boolean): Driver {
  // Read back every frame the host presents: a canvas kept in memory reads fastest.
  const ctx = canvas.getContext("2d", {
    alpha: true,
    willReadFrequently: true,
  }) as CanvasRenderingContext2D;
  const runtime: OverlayRuntime = new OverlayRuntime({ canvas, ctx }, host, {
    now: () => performance.now(),
    requestFrame: (cb) => requestAnimationFrame(cb),
    wait: (ms, cb) => {
      const timer = setTimeout(cb, ms);
      return () => clearTimeout(timer);
    },
    present: present
      ? (box, pixels, more) => {
          if (deliver(box, pixels, more)) runtime.presentWholeCanvas();
        }
      : undefined,
    devicePixelRatio: window.devicePixelRatio || 1,
    reducedMotion: window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false,
    innerSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
  });
  if (label) runtime.label = label;
  // The measuring hook is compiled into the test build of the pages only.
  if (__VELIX_TEST_HOOKS__) installBenchHook(runtime);
  startLive(runtime, host);
  return {
    event: (name, payload) => dispatchEvent(runtime, name, payload),
    resized: () => runtime.sizeOverlayCanvas(),
    visibility: (hidden) => runtime.onVisibilityChange(hidden),
  };
}

// Starts the runtime in a worker; if the worker fails before it is heard
// from, on the page instead.
function runInWorker(fallback: () => void): Driver {
  const worker = new Worker(new URL("./worker.ts", import.meta.url), {
    type: "module",
    name: "overlay",
  });
  let heard = false;
  worker.addEventListener("message", () => (heard = true), { once: true });
  worker.addEventListener("error", (e) => {
    if (heard) return;
    e.preventDefault();
    console.error("[overlay] the drawing worker did not start, drawing on the page:", e.message);
    worker.terminate();
    fallback();
  });
  const end = new PageEnd(worker as unknown as LinkPort, {
    host,
    requestFrame: (cb) => requestAnimationFrame(cb),
    present: (rects: readonly PresentedRect[]) => {
      let whole = false;
      rects.forEach((r, i) => {
        if (deliver(r, r.pixels, i < rects.length - 1)) whole = true;
      });
      if (whole) end.wholeFrame();
    },
    log: (level, text) => console[level](text),
  });
  end.start({
    label,
    native,
    timeOrigin: performance.timeOrigin,
    devicePixelRatio: window.devicePixelRatio || 1,
    reducedMotion: window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false,
    width: window.innerWidth,
    height: window.innerHeight,
  });
  if (__VELIX_TEST_HOOKS__) {
    globalThis.__velixBench = {
      run: (options: unknown) => end.probe("run", options),
      frames: () => end.probe("frames"),
    } as unknown as typeof globalThis.__velixBench;
  }
  return {
    event: (name, payload) => end.event(name, payload),
    resized: () => end.size(window.innerWidth, window.innerHeight),
    visibility: (hidden) => end.visibility(hidden),
  };
}

// Where the host presents the frames, the canvas is only drawn on and read,
// and it leaves the document: shown, the web view would present it a second
// time, and even hidden, every drawing on it would make the view ask for a
// display frame and run a rendering update of its own.
const presents = presenter !== null && asText !== null;
if (presents) canvas.remove();
const inWorker =
  presents &&
  typeof Worker !== "undefined" &&
  typeof OffscreenCanvas !== "undefined" &&
  !(__VELIX_TEST_HOOKS__ && globalThis.__velixRuntimeOnPage === true);
function startRuntime(): Driver {
  if (!inWorker) return runOnPage(presents);
  try {
    return runInWorker(() => (driver = runOnPage(presents)));
  } catch (err) {
    // A worker that cannot even be created (a refused script, say).
    console.error("[overlay] no drawing worker, drawing on the page:", err);
    return runOnPage(presents);
  }
}
let driver = startRuntime();

window.addEventListener("resize", () => driver.resized());
let polledWidth = window.innerWidth;
let polledHeight = window.innerHeight;
setInterval(() => {
  if (window.innerWidth === polledWidth && window.innerHeight === polledHeight) return;
  polledWidth = window.innerWidth;
  polledHeight = window.innerHeight;
  driver.resized();
  console.log("[overlay] window resized via poll:", polledWidth, polledHeight);
}, 500);

console.log("[overlay] overlay script loaded, registering listeners...");
for (const name of LINKED_EVENTS) void on(name, (e) => driver.event(name, e.payload));
document.addEventListener("visibilitychange", () => driver.visibility(document.hidden));
