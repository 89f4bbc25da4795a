// What the monitor needs from the page: one monotonic millisecond clock shared
// by frame times, event time stamps and the stall probe, timers and the frame
// callback. Tests pass a fake; the page passes `browserEnv()`.

export type TimerHandle = unknown;

export interface MonitorEnv {
  now(): number;
  setTimeout(fn: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
  setInterval(fn: () => void, ms: number): TimerHandle;
  clearInterval(handle: TimerHandle): void;
  requestFrame(fn: (t: number) => void): TimerHandle;
  cancelFrame(handle: TimerHandle): void;
}

export function browserEnv(): MonitorEnv {
  return {
    now: () => performance.now(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (h) => window.clearInterval(h as number),
    requestFrame: (fn) => window.requestAnimationFrame(fn),
    cancelFrame: (h) => window.cancelAnimationFrame(h as number),
  };
}
