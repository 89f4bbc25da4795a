// The measuring engine: times the page's own animation frames, probes for
// stalls of its event loop, measures press-to-frame delay, and every 200 ms
// folds those and the host's CPU load into a health record for the store.
import { SCORING_PERIOD_MS, SPARKLINE_POINTS, type Tier } from "./constants";
import type { MonitorEnv, TimerHandle } from "./env";
import { advanceSpring, FollowerRenderer, type Spring } from "./follower";
import { FrameMonitor, type FrameSnapshot } from "./frame-monitor";
import { HealthScorer, type Health } from "./health-scorer";
import { InputTracker, type InputSnapshot } from "./input-tracker";
import { StallDetector, type StallSnapshot } from "./stall-detector";

export interface SystemSnapshot {
  // Percent; null when the host could not measure it.
  cpuUsage: number | null;
  memoryUsedMb: number;
  memoryTotalMb: number;
  memoryPercent: number | null;
}

export interface MonitorMetrics {
  frame: FrameSnapshot;
  stall: StallSnapshot;
  input: InputSnapshot;
  system: SystemSnapshot;
  health: Health;
  frameHistory: number[];
}

export interface MonitorCallbacks {
  onMetricsUpdate?(metrics: MonitorMetrics): void;
}

// The page-side pieces `attach` needs besides the surface itself.
export interface SurfaceHost {
  devicePixelRatio(): number;
  // Where window resizes are announced; null when there is none.
  resizeTarget: EventTarget | null;
}

export class SmoothnessMonitor {
  readonly frameMonitor = new FrameMonitor();
  readonly stallDetector: StallDetector;
  readonly inputTracker = new InputTracker();
  readonly healthScorer: HealthScorer;
  readonly renderer = new FollowerRenderer();
  readonly spring: Spring = { x: 0, y: 0, vx: 0, vy: 0 };

  canvas: HTMLCanvasElement | null = null;
  ctx: CanvasRenderingContext2D | null = null;
  dpr = 1;
  animId: TimerHandle | null = null;
  running = false;
  cursorX = 0;
  cursorY = 0;
  hasCursor = false;
  lastScoringTime = 0;
  currentTier: Tier = "silky";
  cpuPercent = 0;

  // The surface's size in display pixels, taken at each resize.
  private width = 0;
  private height = 0;
  private surfaceHost: SurfaceHost | null = null;
  private readonly frameCallback = (t: number) => this.tick(t);

  constructor(
    private readonly env: MonitorEnv,
    readonly callbacks: MonitorCallbacks = {},
  ) {
    this.stallDetector = new StallDetector(env);
    this.healthScorer = new HealthScorer(() => env.now());
  }

  attach(canvas: HTMLCanvasElement, host: SurfaceHost): void {
    this.detach();
    this.canvas = canvas;
    this.ctx = canvas.getContext("2d", { alpha: false });
    this.surfaceHost = host;
    const dpr = host.devicePixelRatio();
    this.dpr = Number.isFinite(dpr) && dpr > 0 ? dpr : 1;
    this.resizeCanvas();
    canvas.addEventListener("pointermove", this.handlePointerMove);
    canvas.addEventListener("pointerdown", this.handlePointerDown);
    canvas.addEventListener("pointerenter", this.handlePointerEnter);
    canvas.addEventListener("pointerleave", this.handlePointerLeave);
    host.resizeTarget?.addEventListener("resize", this.handleResize);
  }

  detach(): void {
    const canvas = this.canvas;
    if (canvas) {
      canvas.removeEventListener("pointermove", this.handlePointerMove);
      canvas.removeEventListener("pointerdown", this.handlePointerDown);
      canvas.removeEventListener("pointerenter", this.handlePointerEnter);
      canvas.removeEventListener("pointerleave", this.handlePointerLeave);
    }
    this.surfaceHost?.resizeTarget?.removeEventListener("resize", this.handleResize);
    this.canvas = null;
    this.ctx = null;
    this.surfaceHost = null;
    this.width = 0;
    this.height = 0;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.stallDetector.start();
    this.tick(this.env.now());
  }

  stop(): void {
    this.running = false;
    this.stallDetector.stop();
    if (this.animId !== null) this.env.cancelFrame(this.animId);
    this.animId = null;
  }

  // A value the host could not measure keeps the previous load.
  setCpuPercent(p: number | null): void {
    if (typeof p === "number" && Number.isFinite(p)) this.cpuPercent = p;
  }

  resizeCanvas(): void {
    const canvas = this.canvas;
    if (!canvas) return;
    const box = canvas.parentElement?.getBoundingClientRect();
    this.width = box ? box.width : 0;
    this.height = box ? box.height : 0;
    canvas.width = Math.round(this.width * this.dpr);
    canvas.height = Math.round(this.height * this.dpr);
    canvas.style.width = `${this.width}px`;
    canvas.style.height = `${this.height}px`;
  }

  destroy(): void {
    this.stop();
    this.detach();
    this.frameMonitor.reset();
    this.stallDetector.reset();
    this.inputTracker.reset();
    this.healthScorer.reset();
    this.renderer.reset();
  }

  tick(t: number): void {
    this.animId = null;
    if (!this.running) return;
    const d = this.frameMonitor.recordFrame(t);
    this.inputTracker.recordFrameAfterInput(t);

    if (this.canvas) {
      const w = this.width;
      const h = this.height;
      if (!this.hasCursor) {
        this.cursorX = w / 2;
        this.cursorY = h / 2;
      }
      if (d > 0) advanceSpring(this.spring, this.cursorX, this.cursorY, d / 1000);
      this.renderer.pushTrailPoint(this.spring.x, this.spring.y, d);
      // A surface with no area shows nothing; drawing on it would only add cost.
      if (this.ctx && w > 0 && h > 0) {
        this.ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
        this.renderer.render(
          this.ctx,
          w,
          h,
          this.spring,
          this.cursorX,
          this.cursorY,
          this.currentTier,
        );
      }
    }

    if (t - this.lastScoringTime >= SCORING_PERIOD_MS) this.scoreNow(t);
    this.animId = this.env.requestFrame(this.frameCallback);
  }

  private scoreNow(t: number): void {
    this.lastScoringTime = t;
    const frame = this.frameMonitor.getSnapshot();
    const stall = this.stallDetector.getSnapshot();
    const input = this.inputTracker.getSnapshot();
    const health = this.healthScorer.score(frame, stall, input, this.cpuPercent);
    this.currentTier = health.tier;
    this.callbacks.onMetricsUpdate?.({
      frame,
      stall,
      input,
      system: { cpuUsage: this.cpuPercent, memoryUsedMb: 0, memoryTotalMb: 0, memoryPercent: 0 },
      health,
      frameHistory: this.frameMonitor.getRecentDeltas(SPARKLINE_POINTS),
    });
  }

  readonly handlePointerMove = (e: PointerEvent): void => {
    const rect = this.canvas?.getBoundingClientRect();
    if (!rect) return;
    this.cursorX = e.clientX - rect.left;
    this.cursorY = e.clientY - rect.top;
  };

  readonly handlePointerDown = (e: PointerEvent): void => {
    this.inputTracker.recordPointerDown(e.timeStamp);
  };

  readonly handlePointerEnter = (): void => {
    this.hasCursor = true;
  };

  readonly handlePointerLeave = (): void => {
    this.hasCursor = false;
  };

  readonly handleResize = (): void => {
    this.resizeCanvas();
  };
}
