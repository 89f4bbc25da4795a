// The page side of the host bridge. The host injects `__VELIX_HOST__` before any
// page script runs; it carries the window label and one request channel. Host
// events arrive through `__velixDispatch`, which this module installs.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type HostRequest =
  | { kind: "invoke"; cmd: string; args: Record<string, unknown> }
  | { kind: "emit"; event: string; payload: unknown; target?: string }
  | { kind: "window"; op: string; args: Record<string, unknown> };

// A changed rectangle of a page's picture, in backing-store pixels, with its
// pixels as a canvas reads them (RGBA, not premultiplied, row after row) as
// text: one character a byte, in the "x-user-defined" encoding, since the
// host's message channel carries no binary data.
export interface PresentedFrame {
  x: number;
  y: number;
  width: number;
  height: number;
  pixels: string;
}

export interface HostTransport {
  label: string;
  // Sends one JSON-encoded HostRequest; resolves with the JSON text of the
  // reply, rejects with the error text.
  request(message: string): Promise<string>;
  // Present only on a window whose picture the host puts on the screen
  // itself (the transparent overlays).
  present?(frame: PresentedFrame): void;
}

// Writes a frame's changed rectangle straight to the host, bypassing the
// message channel; false when the frame could not be sent (the page then
// sends it as a message). With `more`, the rectangle is held and goes with
// the next one sent without it, so a frame's rectangles take one write.
// Present only where the host's web process module provides it.
export type FramePort = (
  x: number,
  y: number,
  width: number,
  height: number,
  pixels: Uint8ClampedArray,
  more?: boolean,
) => boolean;

declare global {
  var __VELIX_HOST__: HostTransport | undefined;
  var __VELIX_FRAME_PORT__: FramePort | undefined;
  var __velixDispatch: ((event: string, payload: unknown) => void) | undefined;
}

type Handler = (event: HostEvent) => void;
const listeners = new Map<string, Set<Handler>>();

function dispatch(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler({ event, payload });
    } catch (err) {
      console.error(`[velix ipc] listener for "${event}" threw:`, err);
    }
  }
}
globalThis.__velixDispatch = dispatch;

function transport(): HostTransport {
  const host = globalThis.__VELIX_HOST__;
  if (!host) throw new Error("not running inside the Velix host");
  return host;
}

async function request<T>(message: HostRequest): Promise<T> {
  const reply = await transport().request(JSON.stringify(message));
  return (reply === "" ? null : JSON.parse(reply)) as T;
}

export function isInHost(): boolean {
  return globalThis.__VELIX_HOST__ !== undefined;
}

// The host's presenter of this window's frames, if it presents them itself.
export function hostPresenter(): ((frame: PresentedFrame) => void) | null {
  const host = globalThis.__VELIX_HOST__;
  return host?.present ? (frame) => host.present?.(frame) : null;
}

// The web process's own path for this page's frames, if there is one.
export function framePort(): FramePort | null {
  const port = globalThis.__VELIX_FRAME_PORT__;
  return typeof port === "function" ? port : null;
}

// Bytes as text, one character a byte (see PresentedFrame).
export function bytesAsText(): ((bytes: Uint8ClampedArray) => string) | null {
  try {
    const decoder = new TextDecoder("x-user-defined");
    return (bytes) => decoder.decode(bytes);
  } catch {
    return null;
  }
}

export function windowLabel(): string {
  return globalThis.__VELIX_HOST__?.label ?? "";
}

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return request<T>({ kind: "invoke", cmd, args });
}

export async function listen<T>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): Promise<() => void> {
  transport();
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as Handler;
  set.add(h);
  return () => {
    listeners.get(event)?.delete(h);
  };
}

export function emit(event: string, payload: unknown = null, target?: string): Promise<void> {
  return request<void>({ kind: "emit", event, payload, ...(target ? { target } : {}) });
}

// Operations on the page's own window ("show", "hide", "minimize", "setSize",
// "startDragging" …). The host checks each against the window's permissions.
export function windowOp<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return request<T>({ kind: "window", op, args });
}
