// Window fitting: the canvas sized to the window at the device pixel ratio,
// the window's offset on the virtual desktop (the screen-to-canvas mapping),
// and the check that the window covers its monitor.
import { isFiniteNumber, readScreenPoint, type ScreenPoint } from "./cursor";

export interface WindowOps {
  windowOp<T>(op: string, args?: Record<string, unknown>): Promise<T>;
}

export interface OverlaySurface {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
}

function readSize(value: unknown): { width: number; height: number } | null {
  if (typeof value !== "object" || value === null) return null;
  const { width, height } = value as Record<string, unknown>;
  return isFiniteNumber(width) && isFiniteNumber(height) ? { width, height } : null;
}

export class WindowFit {
  readonly dpr: number;
  offsetX = 0;
  offsetY = 0;

  constructor(
    private readonly surface: OverlaySurface,
    private readonly host: WindowOps,
    private readonly innerSize: () => { width: number; height: number },
    devicePixelRatio: number,
    // Told whenever the backing store was resized, and so cleared.
    private readonly onResized: () => void,
  ) {
    this.dpr = isFiniteNumber(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  }

  toCanvas(p: ScreenPoint): ScreenPoint {
    return { x: (p.x - this.offsetX) / this.dpr, y: (p.y - this.offsetY) / this.dpr };
  }

  sizeOverlayCanvas(): void {
    const { width, height } = this.innerSize();
    const canvas = this.surface.canvas;
    const w = Math.max(0, Math.round(width * this.dpr));
    const h = Math.max(0, Math.round(height * this.dpr));
    // Setting the backing size clears it, even to the same value.
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    this.onResized();
  }

  async refreshWindowOffset(): Promise<void> {
    try {
      const pos = await this.host.windowOp<unknown>("outerPosition");
      const p = readScreenPoint(pos);
      if (!p) return;
      this.offsetX = p.x;
      this.offsetY = p.y;
      const size = this.innerSize();
      console.log("[overlay] window offset:", p.x, p.y, "innerSize:", size.width, size.height);
    } catch {
      // Outside the host, or the position could not be read: keep the old offset.
    }
  }

  async ensureFullscreen(): Promise<void> {
    try {
      const monitor = await this.host.windowOp<unknown>("currentMonitor");
      const m = readSize(monitor);
      if (m) {
        const inner = readSize(await this.host.windowOp<unknown>("innerSize"));
        if (!inner) throw new Error("inner size unavailable");
        if (Math.abs(inner.width - m.width) > 10 || Math.abs(inner.height - m.height) > 10) {
          const scale = await this.host.windowOp<unknown>("scaleFactor");
          const k = isFiniteNumber(scale) && scale > 0 ? scale : 1;
          await this.host.windowOp("setSize", { width: m.width / k, height: m.height / k });
          console.log("[overlay] ensured fullscreen:", m.width, m.height);
        } else {
          console.log("[overlay] already fullscreen:", inner.width, inner.height);
        }
      } else {
        console.log("[overlay] no monitor reported; relying on the host's placement");
      }
      this.sizeOverlayCanvas();
      await this.refreshWindowOffset();
    } catch (err) {
      console.error("[overlay] ensureFullscreen failed:", err);
      this.sizeOverlayCanvas();
      void this.refreshWindowOffset();
    }
  }
}
