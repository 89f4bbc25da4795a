// The overlay's runtime in a dedicated worker, and the page that hosts it.
//
// Drawing on a canvas of the page's own thread, even one out of the document
// or an OffscreenCanvas, makes the web view run rendering updates and keeps its
// display link going: a message from the browser process 60 times a second
// for as long as the page draws, which wakes the whole chain even while the
// resting picture is drawn on every second display frame only. Drawing on a
// worker's OffscreenCanvas does neither. So where the host presents the
// frames, the runtime runs in a worker, and the page keeps what only it can
// reach: the host bridge, the frame port, the display-frame callback and the
// window's size and visibility, each relayed over the worker's port.
import type { Rect } from "./region";
import type { RuntimeHost } from "./runtime";

// Both ends of the link: a Worker on the page, the worker's global scope in it.
export interface LinkPort {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent) => void) | null;
}

export interface StartInfo {
  label: string;
  native: boolean;
  // The page's performance.timeOrigin: the worker's clock reads the page's,
  // so the display frames' timestamps mean the same on both sides.
  timeOrigin: number;
  devicePixelRatio: number;
  reducedMotion: boolean;
  width: number;
  height: number;
}

export interface PresentedRect extends Rect {
  pixels: Uint8ClampedArray;
}

export type ToWorker =
  | { kind: "start"; info: StartInfo }
  | { kind: "frame"; t: number }
  | { kind: "event"; name: string; payload: unknown }
  | { kind: "size"; width: number; height: number }
  | { kind: "visibility"; hidden: boolean }
  | { kind: "reply"; id: number; ok: boolean; value?: unknown; error?: string }
  // The frame port failed: the next presentation is the whole canvas.
  | { kind: "whole-frame" }
  // A measuring hook's call (test build only).
  | { kind: "probe"; id: number; name: string; args?: unknown };

export type FromWorker =
  | { kind: "want-frame" }
  | { kind: "call"; id: number; cmd: string; args?: Record<string, unknown> }
  | { kind: "window-op"; id: number; op: string; args?: Record<string, unknown> }
  | { kind: "fire"; cmd: string; args?: Record<string, unknown> }
  | { kind: "send"; event: string; payload: unknown }
  | { kind: "present"; rects: PresentedRect[] }
  | { kind: "log"; level: LogLevel; text: string }
  | { kind: "probe-reply"; id: number; ok: boolean; value?: unknown; error?: string };

export type LogLevel = "log" | "warn" | "error";

// What the worker's end drives: the overlay runtime.
export interface LinkedRuntime {
  onCursorMove(payload: unknown): void;
  onCursorClick(payload: unknown): void;
  applySettings(payload: unknown): void;
  sizeOverlayCanvas(): void;
  onVisibilityChange(hidden: boolean): void;
  presentWholeCanvas(): void;
}

const EVENTS: Record<string, (runtime: LinkedRuntime, payload: unknown) => void> = {
  "cursor-move": (r, p) => r.onCursorMove(p),
  "cursor-click": (r, p) => r.onCursorClick(p),
  "settings-changed": (r, p) => r.applySettings(p),
};

export const LINKED_EVENTS = Object.keys(EVENTS);

// Hands a host event to the runtime; others are ignored.
export function dispatchEvent(runtime: LinkedRuntime, name: string, payload: unknown): void {
  if (Object.hasOwn(EVENTS, name)) EVENTS[name](runtime, payload);
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

// Calls still waiting for their answer, by id.
type Waiting = Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>;

// Settles the call an answer is for, if it still waits.
function settle(
  waiting: Waiting,
  answer: { id: number; ok: boolean; value?: unknown; error?: string },
  failure: string,
): void {
  const call = waiting.get(answer.id);
  if (!call) return;
  waiting.delete(answer.id);
  if (answer.ok) call.resolve(answer.value);
  else call.reject(new Error(answer.error ?? failure));
}

// A console argument as one line of text, as the page's console would print it.
export function logText(args: readonly unknown[]): string {
  return args
    .map((a) => {
      if (typeof a === "string") return a;
      if (a instanceof Error) return a.stack ?? `${a.name}: ${a.message}`;
      try {
        return JSON.stringify(a) ?? String(a);
      } catch {
        return String(a);
      }
    })
    .join(" ");
}

// The worker's end: the runtime's host, clock and presenter, each a message
// to the page.
export class WorkerEnd {
  readonly host: RuntimeHost;
  size: { width: number; height: number };
  private nextId = 1;
  private readonly pending: Waiting = new Map();
  private frameCallback: ((t: number) => void) | null = null;
  private readonly rects: PresentedRect[] = [];
  private readonly offset: number;
  private runtime: LinkedRuntime | null = null;
  private probe: ((name: string, args: unknown) => unknown) | null = null;

  constructor(
    private readonly port: LinkPort,
    readonly info: StartInfo,
    workerTimeOrigin: number,
  ) {
    this.size = { width: info.width, height: info.height };
    this.offset = workerTimeOrigin - info.timeOrigin;
    const ask = <T>(message: FromWorker & { id: number }): Promise<T> =>
      new Promise<T>((resolve, reject) => {
        this.pending.set(message.id, { resolve: resolve as (v: unknown) => void, reject });
        this.post(message);
      });
    this.host = {
      native: info.native,
      label: () => info.label,
      call: (cmd, args) => ask({ kind: "call", id: this.nextId++, cmd, args }),
      fire: (cmd, args) => this.post({ kind: "fire", cmd, args }),
      send: (event, payload) => this.post({ kind: "send", event, payload }),
      windowOp: (op, args) => ask({ kind: "window-op", id: this.nextId++, op, args }),
    };
  }

  // The page's clock, read in the worker.
  now(workerNow: number): number {
    return workerNow + this.offset;
  }

  requestFrame(callback: (t: number) => void): void {
    const asked = this.frameCallback !== null;
    this.frameCallback = callback;
    if (!asked) this.post({ kind: "want-frame" });
  }

  // Collects a frame's rectangles and hands them over together, their pixel
  // buffers moved, not copied.
  present(rect: Rect, pixels: Uint8ClampedArray, more: boolean): void {
    const { x, y, width, height } = rect;
    this.rects.push({ x, y, width, height, pixels });
    if (more) return;
    const rects = this.rects.splice(0);
    this.post(
      { kind: "present", rects },
      rects.map((r) => r.pixels.buffer as ArrayBuffer),
    );
  }

  log(level: LogLevel, args: readonly unknown[]): void {
    this.post({ kind: "log", level, text: logText(args) });
  }

  attach(runtime: LinkedRuntime, probe?: (name: string, args: unknown) => unknown): void {
    this.runtime = runtime;
    this.probe = probe ?? null;
  }

  receive(message: ToWorker): void {
    const runtime = this.runtime;
    switch (message.kind) {
      case "frame": {
        const callback = this.frameCallback;
        this.frameCallback = null;
        callback?.(message.t);
        break;
      }
      case "event":
        if (runtime) dispatchEvent(runtime, message.name, message.payload);
        break;
      case "size":
        this.size = { width: message.width, height: message.height };
        runtime?.sizeOverlayCanvas();
        break;
      case "visibility":
        runtime?.onVisibilityChange(message.hidden);
        break;
      case "whole-frame":
        runtime?.presentWholeCanvas();
        break;
      case "reply":
        settle(this.pending, message, "the host refused");
        break;
      case "probe":
        this.answerProbe(message.id, message.name, message.args);
        break;
    }
  }

  private answerProbe(id: number, name: string, args: unknown): void {
    try {
      if (!this.probe) throw new Error("this worker has no measuring hook");
      this.post({ kind: "probe-reply", id, ok: true, value: this.probe(name, args) });
    } catch (err) {
      this.post({ kind: "probe-reply", id, ok: false, error: errorText(err) });
    }
  }

  private post(message: FromWorker, transfer: Transferable[] = []): void {
    this.port.postMessage(message, transfer);
  }
}

// Waits on `port` for the page's start message, then builds the runtime with
// `start` and hands it every later message.
export function serveRuntime(
  port: LinkPort,
  workerTimeOrigin: number,
  start: (end: WorkerEnd) => void,
): void {
  let end: WorkerEnd | null = null;
  port.onmessage = (event: MessageEvent) => {
    const message = event.data as ToWorker;
    if (end) {
      end.receive(message);
    } else if (message?.kind === "start") {
      end = new WorkerEnd(port, message.info, workerTimeOrigin);
      start(end);
    }
  };
}

export interface PageSurroundings {
  host: RuntimeHost;
  requestFrame(callback: (t: number) => void): void;
  present(rects: readonly PresentedRect[]): void;
  log(level: LogLevel, text: string): void;
}

// The page's end: relays the host bridge, the display frames and the
// window's changes to the worker, and its frames to the host.
export class PageEnd {
  private nextProbe = 1;
  private readonly probes: Waiting = new Map();
  private frameAsked = false;

  constructor(
    private readonly port: LinkPort,
    private readonly page: PageSurroundings,
  ) {
    port.onmessage = (event: MessageEvent) => this.receive(event.data as FromWorker);
  }

  start(info: StartInfo): void {
    this.post({ kind: "start", info });
  }

  event(name: string, payload: unknown): void {
    this.post({ kind: "event", name, payload });
  }

  size(width: number, height: number): void {
    this.post({ kind: "size", width, height });
  }

  visibility(hidden: boolean): void {
    this.post({ kind: "visibility", hidden });
  }

  wholeFrame(): void {
    this.post({ kind: "whole-frame" });
  }

  probe(name: string, args?: unknown): Promise<unknown> {
    const id = this.nextProbe++;
    return new Promise((resolve, reject) => {
      this.probes.set(id, { resolve, reject });
      this.post({ kind: "probe", id, name, args });
    });
  }

  private receive(message: FromWorker): void {
    const { host } = this.page;
    switch (message.kind) {
      case "want-frame":
        if (this.frameAsked) break;
        this.frameAsked = true;
        this.page.requestFrame((t) => {
          this.frameAsked = false;
          this.post({ kind: "frame", t });
        });
        break;
      case "call":
        this.reply(message.id, () => host.call(message.cmd, message.args));
        break;
      case "window-op":
        this.reply(message.id, () => host.windowOp(message.op, message.args));
        break;
      case "fire":
        host.fire(message.cmd, message.args);
        break;
      case "send":
        host.send(message.event, message.payload);
        break;
      case "present":
        this.page.present(message.rects);
        break;
      case "log":
        this.page.log(message.level, message.text);
        break;
      case "probe-reply":
        settle(this.probes, message, "the probe failed");
        break;
    }
  }

  private reply(id: number, ask: () => Promise<unknown>): void {
    new Promise((resolve) => resolve(ask())).then(
      (value) => this.post({ kind: "reply", id, ok: true, value }),
      (err: unknown) => this.post({ kind: "reply", id, ok: false, error: errorText(err) }),
    );
  }

  private post(message: ToWorker): void {
    this.port.postMessage(message);
  }
}
