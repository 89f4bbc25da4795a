// Entry of the overlay page: wires the runtime to the document, the host
// bridge and the display-frame callback, in the start-up order the host expects.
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
import { OverlayRuntime, type RuntimeHost } from "./runtime";

window.addEventListener("error", (e) => {
  console.error("[overlay] FATAL ERROR:", e.message, e.filename, e.lineno, e.colno, e.error);
});
window.addEventListener("unhandledrejection", (e) => {
  console.error("[overlay] UNHANDLED REJECTION:", e.reason);
});

const canvas = document.getElementById("overlay-canvas") as HTMLCanvasElement;
// Read back every frame the host presents: a canvas kept in memory reads fastest.
const ctx = canvas.getContext("2d", {
  alpha: true,
  willReadFrequently: true,
}) as CanvasRenderingContext2D;
const native = isInHost();

const host: RuntimeHost = {
  native,
  label: windowLabel,
  call,
  fire,
  send: (event, payload) => void send(event, payload),
  windowOp,
};

// Where the host puts the frames on the screen itself, the canvas is only
// drawn on and read, and it leaves the document: shown, the web view would
// present it a second time, and even hidden, every drawing on it would make
// the view ask for a display frame and run a rendering update of its own.
// Frames go over the web process's own path while it takes them; after a
// failure, as messages, the first of them the whole canvas, since part of what
// was on its way may be lost.
const presenter = hostPresenter();
const asText = bytesAsText();
let port = framePort();
let streamed = false;
type Box = { x: number; y: number; width: number; height: number };
const present =
  presenter && asText
    ? (box: Box, pixels: Uint8ClampedArray, more: boolean) => {
        let r = box;
        if (port) {
          if (port(r.x, r.y, r.width, r.height, pixels, more)) {
            streamed = true;
            return;
          }
          port = null;
          if (streamed) {
            r = { x: 0, y: 0, width: canvas.width, height: canvas.height };
            pixels = ctx.getImageData(0, 0, r.width, r.height).data;
          }
        }
        presenter({ x: r.x, y: r.y, width: r.width, height: r.height, pixels: asText(pixels) });
      }
    : undefined;
if (present) canvas.remove();

const runtime = new OverlayRuntime({ canvas, ctx }, host, {
  now: () => performance.now(),
  requestFrame: (cb) => requestAnimationFrame(cb),
  wait: (ms, cb) => {
    const timer = setTimeout(cb, ms);
    return () => clearTimeout(timer);
  },
  present,
  devicePixelRatio: window.devicePixelRatio || 1,
  reducedMotion: window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false,
  innerSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
});

runtime.sizeOverlayCanvas();
window.addEventListener("resize", () => runtime.sizeOverlayCanvas());

let polledWidth = window.innerWidth;
let polledHeight = window.innerHeight;
setInterval(() => {
  if (window.innerWidth === polledWidth && window.innerHeight === polledHeight) return;
  polledWidth = window.innerWidth;
  polledHeight = window.innerHeight;
  runtime.sizeOverlayCanvas();
  console.log("[overlay] canvas resized via poll:", canvas.width, canvas.height);
}, 500);

void runtime.refreshWindowOffset();
setInterval(() => void runtime.refreshWindowOffset(), 2000);
setTimeout(() => void runtime.ensureFullscreen(), 300);

console.log("[overlay] overlay script loaded, registering listeners...");
void on("cursor-move", (e) => runtime.onCursorMove(e.payload));
void on("cursor-click", (e) => runtime.onCursorClick(e.payload));
void on("settings-changed", (e) => runtime.applySettings(e.payload));

if (native) {
  const label = windowLabel();
  if (label) runtime.label = label;
  else console.warn("[overlay] could not resolve native window label:", "empty label");
}

void runtime.loadStartupSnapshot();

if (native) {
  setInterval(() => fire("overlay_renderer_heartbeat", { label: runtime.label }), 2000);
}

document.addEventListener("visibilitychange", () => runtime.onVisibilityChange(document.hidden));

// The measuring hook is compiled into the test build of the pages only.
if (__VELIX_TEST_HOOKS__) installBenchHook(runtime);
runtime.requestNextFrame();
