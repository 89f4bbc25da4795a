// The live runtime's start, on the page or in a worker: fitted to its window,
// its snapshot asked for, its timers (the window's offset every 2 s, the
// check that it covers its monitor, the heartbeat the host's watchdog waits
// for from the thread that draws) and its first display frame.
import type { OverlayRuntime, RuntimeHost } from "./runtime";

export function startLive(runtime: OverlayRuntime, host: RuntimeHost): void {
  runtime.sizeOverlayCanvas();
  void runtime.refreshWindowOffset();
  setInterval(() => void runtime.refreshWindowOffset(), 2000);
  setTimeout(() => void runtime.ensureFullscreen(), 300);
  void runtime.loadStartupSnapshot();
  if (host.native) {
    setInterval(() => host.fire("overlay_renderer_heartbeat", { label: runtime.label }), 2000);
  }
  runtime.requestNextFrame();
}
