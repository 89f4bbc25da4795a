// The overlay page's runtime: settings, the start-up snapshot, the cursor and
// click handlers, and the frame loop with adaptive quality, fading and dimming.
// Cursor tracking, window fitting, the frame's drawing and the statistics live
// in their own modules; this one ties them together. Everything the page needs
// from its surroundings (clock, frame callback, host bridge, window operations)
// is passed in, so the loop can be driven by a test or a benchmark with a
// synthetic clock.
import {
  DEFAULT_GLOBAL,
  mergeGlobalPayload,
  mergeTrailsPayload,
  slotDefault,
  TRAIL_SLOTS,
  type GlobalConfig,
  type TrailConfig,
} from "../shared/settings";
import { trailColor } from "../shared/colour-modes";
import { createTrailState, type OrbEnvironment, type TrailState } from "../shared/trail";
import { CursorTracker, readScreenPoint } from "./cursor";
import type { Random } from "./effects";
import { OverlayRenderer, type FrameInput } from "./frame";
import { MAX_TRAIL_POINTS, QualityController } from "./quality";
import type { Rect } from "./region";
import { FrameStats, type OverlayStats } from "./stats";
import { WindowFit, type OverlaySurface } from "./window-fit";

// A display frame, for the steps a sleeping page makes up.
const FRAME_MS = 1000 / 60;
// A display frame this much after the last one is late: one was missed.
const LATE_FRAME_MS = 1.5 * FRAME_MS;
// Steps made up at most per cursor event; a longer gap is one long step.
const MAX_CATCH_UP_STEPS = 40;
// After this long without a movement or a click, a picture in which nothing
// but the particles and the idle orb changes is drawn on every second display
// frame only.
export const REST_AFTER_MS = 1000;

export { readScreenPoint } from "./cursor";
export type { OverlayStats } from "./stats";
export type { OverlaySurface } from "./window-fit";

export interface RuntimeHost {
  native: boolean;
  label(): string;
  call<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  fire(cmd: string, args?: Record<string, unknown>): void;
  send(event: string, payload: unknown): void;
  windowOp<T>(op: string, args?: Record<string, unknown>): Promise<T>;
}

// Hands the host the pixels of a changed backing-store rectangle, for a
// window whose frames the host presents itself.
// Hands the host one rectangle of a frame; `more` says that others of the
// same frame follow.
export type FramePresenter = (rect: Rect, pixels: Uint8ClampedArray, more: boolean) => void;

export interface RuntimeEnv {
  now(): number;
  requestFrame(callback: (t: number) => void): void;
  // Calls back after `ms` (a timer, not a display frame); the function it
  // returns cancels the call.
  wait?(ms: number, callback: () => void): () => void;
  present?: FramePresenter;
  devicePixelRatio: number;
  reducedMotion: boolean;
  random?: Random;
  innerSize(): { width: number; height: number };
}

// Active slots of a frame, written into `out`: the slots below the trail count
// that are switched on.
export function activeSlotsOf(
  trails: readonly TrailConfig[],
  activeTrailCount: number,
  out: number[] = [],
): number[] {
  out.length = 0;
  const limit = Math.min(TRAIL_SLOTS, Math.max(1, activeTrailCount));
  for (let slot = 0; slot < limit; slot++) if (trails[slot].enabled) out.push(slot);
  return out;
}

// The smallest non-zero idle timeout among the active slots, 0 when none has one.
export function idleLimit(trails: readonly TrailConfig[], slots: readonly number[]): number {
  let limit = Infinity;
  for (const s of slots) {
    const v = trails[s].idleTimeout;
    if (v > 0 && v < limit) limit = v;
  }
  return limit === Infinity ? 0 : limit;
}

export class OverlayRuntime implements OrbEnvironment {
  global: GlobalConfig = { ...DEFAULT_GLOBAL };
  trails: TrailConfig[] = [0, 1, 2, 3].map(slotDefault);
  readonly states: TrailState[] = [0, 1, 2, 3].map(createTrailState);
  readonly cursor = new CursorTracker();
  readonly fit: WindowFit;
  readonly renderer: OverlayRenderer;
  readonly quality = new QualityController();
  readonly stats: FrameStats;
  readonly random: Random;

  targetVisibility = 0;
  fade = 0;
  dim = 1;
  lastFrameTime = -1;
  // The display frame the simulation last stepped to, which the next drawn
  // frame steps on from.
  lastDrawTime = -1;
  // Whether the last display frame drew, for the rest rate.
  private drewLastFrame = false;
  // Display frames seen and frames drawn by the live loop, and the time the
  // simulation has stepped through (ms; a slow page steps less than its clock).
  displayFrames = 0;
  drawnFrames = 0;
  simulatedMs = 0;
  label = "overlay";

  private frameRequested = false;
  // Cancels the timer that stands for the display frame left out at rest.
  private cancelRestWait: (() => void) | null = null;
  // Set once the live loop has asked for its first display frame.
  private live = false;
  // Set while cursor events step a sleeping page: such steps draw nothing and
  // are no display frames, so they make no quality report (the settings page
  // would take their rate for the overlays' own).
  private steppingAsleep = false;
  private paused = false;
  private hidden = false;
  private clockOverride: (() => number) | null = null;
  private readonly activeSlots: number[] = [];
  private readonly input: FrameInput;
  private readonly damageRects: Rect[] = [];
  // What went to the host so far: rectangles and pixels (backing store).
  readonly handedOver = { rects: 0, pixels: 0 };

  constructor(
    private readonly surface: OverlaySurface,
    private readonly host: RuntimeHost,
    private readonly runtimeEnv: RuntimeEnv,
  ) {
    this.random = runtimeEnv.random ?? Math.random;
    this.fit = new WindowFit(
      surface,
      host,
      () => runtimeEnv.innerSize(),
      runtimeEnv.devicePixelRatio,
      () => this.renderer?.canvasCleared(),
    );
    this.renderer = new OverlayRenderer(surface.ctx, surface.canvas, this.fit.dpr, this.random);
    this.stats = new FrameStats(runtimeEnv.now());
    this.input = {
      t: 0,
      now: 0,
      dt: 0,
      slots: this.activeSlots,
      trails: this.trails,
      global: this.global,
      frameAlpha: 0,
      level: 1,
      reducedMotion: runtimeEnv.reducedMotion,
      cursorX: 0,
      cursorY: 0,
    };
  }

  // --- what the orb step reads --------------------------------------------

  get cursorX(): number {
    return this.cursor.cursorX;
  }
  get cursorY(): number {
    return this.cursor.cursorY;
  }
  get prevCursorX(): number {
    return this.cursor.prevCursorX;
  }
  get prevCursorY(): number {
    return this.cursor.prevCursorY;
  }
  get cursorStep(): number {
    return this.cursor.cursorStep;
  }
  get idle(): boolean {
    return this.cursor.idle;
  }
  get reducedMotion(): boolean {
    return this.runtimeEnv.reducedMotion;
  }

  applyGravityWells(state: TrailState, config: TrailConfig, dt: number): void {
    this.renderer.effects.applyGravityWells(state, config, dt);
  }

  get dpr(): number {
    return this.fit.dpr;
  }

  get surfaceCanvas(): HTMLCanvasElement {
    return this.surface.canvas;
  }

  now(): number {
    return this.clockOverride ? this.clockOverride() : this.runtimeEnv.now();
  }

  // Replaces the page clock (null restores it), for a caller that drives
  // renderFrame with synthetic timestamps.
  setClock(clock: (() => number) | null): void {
    this.clockOverride = clock;
  }

  // --- window ------------------------------------------------------------

  sizeOverlayCanvas(): void {
    this.fit.sizeOverlayCanvas();
  }

  refreshWindowOffset(): Promise<void> {
    return this.fit.refreshWindowOffset();
  }

  ensureFullscreen(): Promise<void> {
    return this.fit.ensureFullscreen();
  }

  // --- events ------------------------------------------------------------

  onCursorMove(payload: unknown): void {
    const screen = readScreenPoint(payload);
    if (!screen) return;
    const p = this.fit.toCanvas(screen);
    this.catchUpWhileSleeping();
    this.cursor.move(p.x, p.y, this.now());
    for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
      const state = this.states[slot];
      if (state.initialized) continue;
      const angle = (Math.PI * 2 * slot) / 4;
      const distance = 0.35 * this.trails[slot].leashLength;
      state.orbX = p.x + Math.cos(angle) * distance;
      state.orbY = p.y + Math.sin(angle) * distance;
      state.initialized = true;
    }
    this.stepWhileSleeping();
    this.wakeFromRest(false);
  }

  onCursorClick(payload: unknown): void {
    const screen = readScreenPoint(payload);
    if (!screen) return;
    const p = this.fit.toCanvas(screen);
    const t = this.now();
    this.cursor.click(p.x, p.y, t);
    const effects = this.renderer.effects;
    for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
      const config = this.trails[slot];
      if (!config.enabled) continue;
      const colour = trailColor(config, this.cursor.cursorStep, t, slot);
      if (config.persistOnClick) effects.addPersistDots(p.x, p.y, colour, 12);
      if (config.gravityWell) effects.addGravityWell(p.x, p.y, config.gravityWellStrength);
    }
    this.wakeFromRest(true);
  }

  applySettings(payload: unknown): void {
    const record =
      typeof payload === "object" && payload !== null && !Array.isArray(payload)
        ? (payload as Record<string, unknown>)
        : {};
    const sentGlobal = record.global;
    const sentTrails = record.trails;
    const g =
      typeof sentGlobal === "object" && sentGlobal !== null
        ? (sentGlobal as Record<string, unknown>)
        : undefined;
    console.log("[overlay] settings applied:", {
      overlayEnabled: g?.overlayEnabled,
      activeTrailCount: g?.activeTrailCount,
      trailsLen: Array.isArray(sentTrails) ? sentTrails.length : 0,
    });
    if (sentGlobal !== undefined && sentGlobal !== null) {
      this.global = mergeGlobalPayload(sentGlobal);
    }
    this.targetVisibility = this.global.overlayEnabled ? 1 : 0;
    const trails = mergeTrailsPayload(sentTrails, this.global.activeTrailCount);
    if (trails) this.trails = trails;
    for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
      const keep = Math.max(
        2,
        Math.min(MAX_TRAIL_POINTS, Math.round(this.trails[slot].trailLength)),
      );
      const points = this.states[slot].trail;
      if (points.length > keep) points.splice(0, points.length - keep);
    }
    this.renderer.textures.markTextureDirty();
    this.wakeFromRest(true);
  }

  async loadStartupSnapshot(): Promise<void> {
    if (!this.host.native) {
      this.targetVisibility = this.global.overlayEnabled ? 1 : 0;
      return;
    }
    try {
      const snapshot = await this.host.call<unknown>("get_overlay_snapshot");
      const s =
        typeof snapshot === "object" && snapshot !== null
          ? (snapshot as Record<string, unknown>)
          : {};
      if (typeof s.settings === "object" && s.settings !== null) this.applySettings(s.settings);
      const enabled = s.enabled === true;
      this.global.overlayEnabled = enabled;
      this.targetVisibility = enabled ? 1 : 0;
      this.host.fire("overlay_renderer_heartbeat", { label: this.label });
    } catch (err) {
      console.error("[overlay] startup snapshot failed:", err);
      this.host.fire("repair_overlay");
    }
  }

  onVisibilityChange(hidden: boolean): void {
    this.hidden = hidden;
    // A hidden page gets no display frames, and so draws nothing; the rest's
    // timer would go on drawing unseen.
    if (hidden) this.wakeFromRest(true);
    this.lastFrameTime = -1;
    if (hidden && this.host.native) {
      console.warn(
        "[overlay] document became hidden while native overlay is active; requesting repair",
      );
      this.host.fire("repair_overlay");
    }
  }

  // --- frame loop --------------------------------------------------------

  // A page whose canvas shows nothing asks for no display frame: the cursor
  // events, which reach every shown page about 62 times a second while the
  // cursor moves and a few times a second while it rests, step it instead (see
  // onCursorMove) until a frame draws again. An overlay on a monitor the
  // trails are away from then costs next to nothing.
  private readonly onAnimationFrame = (t: number): void => {
    this.frameRequested = false;
    if (this.paused) return;
    try {
      this.renderFrame(t);
    } finally {
      this.continueLoop(t);
    }
  };

  // After a frame: the next one, unless the canvas shows nothing (a frame
  // that threw has left the canvas in doubt, which counts as drawn).
  private continueLoop(t: number): void {
    if (!this.renderer.painted && this.lastFrameTime >= 0) return;
    if (!this.waitOutRestFrame(t)) this.requestNextFrame();
  }

  // At rest the display frame that is left out is waited out on a timer: a
  // display frame asked for wakes the whole chain that delivers it (the
  // browser's vblank thread, a message to this process, this callback), which
  // costs about as much as drawing the resting picture. Two display frames
  // after the last drawn one, the page makes the left-out frame's step and
  // draws over both, as the display frames would have had it.
  private waitOutRestFrame(t: number): boolean {
    const wait = this.runtimeEnv.wait;
    if (!wait || this.hidden || !this.drewLastFrame || !this.resting(t)) return false;
    this.live = true;
    this.frameRequested = true;
    const delay = Math.max(0, t + 2 * FRAME_MS - this.runtimeEnv.now());
    this.cancelRestWait = wait(delay, this.onRestWaitOver);
    return true;
  }

  private readonly onRestWaitOver = (): void => {
    this.cancelRestWait = null;
    this.frameRequested = false;
    if (this.paused) return;
    const t = Math.max(this.runtimeEnv.now(), this.lastFrameTime);
    try {
      // The left-out display frame, which skips, then the one that draws.
      if (this.lastFrameTime >= 0) this.renderFrame((this.lastFrameTime + t) / 2);
      this.renderFrame(t);
    } finally {
      this.continueLoop(t);
    }
  };

  // Movement, a click or new settings end the rest at once: the next display
  // frame draws.
  private wakeFromRest(force: boolean): void {
    if (!this.cancelRestWait || (!force && this.resting(this.now()))) return;
    this.cancelRestWait();
    this.cancelRestWait = null;
    this.frameRequested = false;
    this.requestNextFrame();
  }

  // Whether the live loop waits for cursor events instead of display frames.
  get sleeping(): boolean {
    return this.live && !this.frameRequested && !this.paused;
  }

  // A resting cursor is not sent at every poll: before a sleeping page takes
  // the next position, it makes up the frames it missed since the last event,
  // at the position it had then, so that its trails stay where the page that
  // draws them has them.
  private catchUpWhileSleeping(): void {
    if (!this.sleeping || this.lastFrameTime < 0) return;
    // The gap in frames of equal length, the last of which the event's own
    // step makes.
    const gap = this.runtimeEnv.now() - this.lastFrameTime;
    const frames = Math.max(1, Math.round(gap / FRAME_MS));
    const frame = gap / frames;
    const missed = Math.min(MAX_CATCH_UP_STEPS, frames - 1);
    this.steppingAsleep = true;
    try {
      for (let i = 0; i < missed && !this.renderer.painted; i++) {
        this.renderFrame(this.lastFrameTime + frame);
      }
    } finally {
      this.steppingAsleep = false;
    }
  }

  private stepWhileSleeping(): void {
    if (!this.sleeping) return;
    this.steppingAsleep = true;
    try {
      this.onAnimationFrame(Math.max(this.runtimeEnv.now(), this.lastFrameTime));
    } finally {
      this.steppingAsleep = false;
    }
  }

  requestNextFrame(): void {
    if (this.paused || this.frameRequested) return;
    this.live = true;
    this.frameRequested = true;
    this.runtimeEnv.requestFrame(this.onAnimationFrame);
  }

  // Stops the live loop, for a caller that drives renderFrame itself.
  pause(): void {
    this.paused = true;
  }

  resume(): void {
    this.paused = false;
    this.lastFrameTime = -1;
    this.wakeFromRest(true);
    this.requestNextFrame();
  }

  // Whether the picture is at rest: no movement or click for a second, no
  // idle pattern running, and nothing that fades or flies (an effect of a
  // click, an echo, an afterimage) alive.
  resting(t: number): boolean {
    const cursor = this.cursor;
    const lastInput = Math.max(cursor.lastActivityTime, cursor.lastClickTime);
    if (t - lastInput < REST_AFTER_MS || cursor.idle) return false;
    const effects = this.renderer.effects;
    if (
      effects.burstParticles.length > 0 ||
      effects.persistDots.length > 0 ||
      effects.gravityWells.length > 0
    ) {
      return false;
    }
    for (const s of this.activeSlots) {
      const state = this.states[s];
      if (state.echoes.length > 0 || state.afterimages.length > 0) return false;
    }
    return true;
  }

  renderFrame(t: number): void {
    if (this.lastFrameTime < 0) {
      this.lastFrameTime = t;
      this.lastDrawTime = t;
      return;
    }
    const interval = t - this.lastFrameTime;
    this.lastFrameTime = t;
    if (!this.steppingAsleep) this.displayFrames += 1;
    const report = this.quality.update(
      interval,
      Math.max(0, Math.min(interval / 1000, 0.1)),
      this.global.performanceMode,
    );
    if (report && !this.steppingAsleep) this.host.send("overlay-quality", report);
    // Below half quality every second display frame is dropped; a frame that
    // comes a display frame late had the one to drop pass while the last one
    // drew, and dropping it as well would halve the rate again for nothing.
    if (this.quality.skipThisFrame() && interval < LATE_FRAME_MS) {
      // A frame dropped for quality is dropped whole, its time included.
      this.lastDrawTime = t;
      this.drewLastFrame = false;
      return;
    }
    // At rest every second display frame is left out; the next one steps the
    // simulation over both, so nothing moves slower or faster.
    if (!this.steppingAsleep && this.drewLastFrame && this.resting(t)) {
      this.drewLastFrame = false;
      return;
    }
    this.drewLastFrame = !this.steppingAsleep;
    if (this.drewLastFrame) this.drawnFrames += 1;
    const dt = Math.max(0, Math.min((t - this.lastDrawTime) / 1000, 0.1));
    this.lastDrawTime = t;
    this.simulatedMs += dt * 1000;

    const g = this.global;
    const cursor = this.cursor;
    if (
      g.autoDim &&
      cursor.lastActivityTime > 0 &&
      (t - cursor.lastActivityTime) / 1000 > g.autoDimDelay
    ) {
      this.dim += (g.autoDimOpacity - this.dim) * Math.min(2 * dt, 1);
    } else {
      this.dim += (1 - this.dim) * Math.min(4 * dt, 1);
    }
    this.fade += (this.targetVisibility - this.fade) * Math.min(4 * dt, 1);

    const renderer = this.renderer;
    const slots = activeSlotsOf(this.trails, g.activeTrailCount, this.activeSlots);
    if (this.fade < 0.01 || slots.length === 0) {
      renderer.clearAll();
      this.present();
      return;
    }
    cursor.updateIdle(t, idleLimit(this.trails, slots));

    const input = this.input;
    input.t = t;
    input.now = this.now();
    input.dt = dt;
    input.trails = this.trails;
    input.global = g;
    input.frameAlpha = g.masterOpacity * this.fade * this.dim;
    input.level = this.quality.level;
    input.cursorX = cursor.cursorX;
    input.cursorY = cursor.cursorY;
    renderer.drawFrame(input, this, this.states);
    this.present();
    // The frame's own work, from the clock reading it started with.
    if (!this.steppingAsleep) this.quality.noteWork(this.now() - input.now);

    const stats = this.stats.due(t, cursor);
    if (stats) this.host.send("overlay-stats", stats);
  }

  // Whether the host presents the frames (the page hands it what changed).
  get handsOverFrames(): boolean {
    return this.runtimeEnv.present !== undefined;
  }

  // Sends the host what the frame changed, when the host presents the frames.
  private present(): void {
    const present = this.runtimeEnv.present;
    if (!present) return;
    const rects = this.damageRects;
    const n = this.renderer.takeDamage(rects);
    const handed = this.handedOver;
    for (let i = 0; i < n; i++) {
      const r = rects[i];
      handed.rects += 1;
      handed.pixels += r.width * r.height;
      present(r, this.renderer.ctx.getImageData(r.x, r.y, r.width, r.height).data, i < n - 1);
    }
  }

  statsAt(t: number): OverlayStats {
    return this.stats.stats(t, this.cursor);
  }
}
