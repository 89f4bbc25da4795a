// The overlay page's skeleton: settings, cursor and click handling, the frame
// loop with adaptive quality, fading and dimming, and the reports to the host.
// Everything the page needs from its surroundings (clock, frame callback,
// host bridge, window operations) is passed in, so the loop can be driven by a
// test or a benchmark with a synthetic clock.
import { toRgbTriple } from "../shared/colour";
import {
  DEFAULT_GLOBAL,
  mergeGlobalPayload,
  mergeTrailsPayload,
  slotDefault,
  TRAIL_SLOTS,
  type GlobalConfig,
  type TrailConfig,
} from "../shared/settings";
import { applyHueShift, trailColor } from "../shared/colour-modes";
import {
  renderAnchor,
  renderOrb,
  renderParticles,
  renderTether,
  renderTrail,
} from "../shared/draw";
import {
  EffectLayer,
  echoStep,
  renderAfterimages,
  renderEchoes,
  renderNexusLinks,
  updateAfterimages,
  type Random,
} from "./effects";
import {
  effectiveParticleCount,
  effectiveTrailLength,
  MAX_TRAIL_POINTS,
  QualityController,
  trailPointLimit,
} from "./quality";
import { createDomSurface, TextureCache } from "./textures";
import {
  BurstPool,
  createTrailState,
  ParticlePool,
  updateOrb,
  updateParticles,
  type OrbEnvironment,
  type TrailState,
} from "../shared/trail";

export interface RuntimeHost {
  native: boolean;
  label(): string;
  call<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  fire(cmd: string, args?: Record<string, unknown>): void;
  send(event: string, payload: unknown): void;
  windowOp<T>(op: string, args?: Record<string, unknown>): Promise<T>;
}

export interface RuntimeEnv {
  now(): number;
  requestFrame(callback: (t: number) => void): void;
  devicePixelRatio: number;
  reducedMotion: boolean;
  random?: Random;
  innerSize(): { width: number; height: number };
}

export interface OverlaySurface {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
}

export interface OverlayStats {
  uptime: number;
  distance: number;
  clicks: number;
  peakSpeed: number;
}

interface ScreenPoint {
  x: number;
  y: number;
}

function isFiniteNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

export function readScreenPoint(payload: unknown): ScreenPoint | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { x, y } = payload as Record<string, unknown>;
  return isFiniteNumber(x) && isFiniteNumber(y) ? { x, y } : null;
}

// Active slots of a frame: the slots below the trail count that are switched on.
export function activeSlotsOf(trails: readonly TrailConfig[], activeTrailCount: number): number[] {
  const slots: number[] = [];
  const limit = Math.min(TRAIL_SLOTS, Math.max(1, activeTrailCount));
  for (let slot = 0; slot < limit; slot++) if (trails[slot].enabled) slots.push(slot);
  return slots;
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

export class OverlayRenderer {
  readonly particlePool = new ParticlePool();
  readonly burstPool = new BurstPool();
  readonly effects: EffectLayer;
  readonly textures: TextureCache;

  constructor(
    readonly ctx: CanvasRenderingContext2D,
    random: Random,
  ) {
    this.effects = new EffectLayer(this.burstPool, random);
    this.textures = new TextureCache(createDomSurface, random);
  }
}

export class OverlayRuntime implements OrbEnvironment {
  global: GlobalConfig = { ...DEFAULT_GLOBAL };
  trails: TrailConfig[] = [0, 1, 2, 3].map(slotDefault);
  readonly states: TrailState[] = [0, 1, 2, 3].map(createTrailState);
  readonly renderer: OverlayRenderer;
  readonly quality = new QualityController();

  readonly dpr: number;
  offsetX = 0;
  offsetY = 0;
  cursorX = 0;
  cursorY = 0;
  prevCursorX = 0;
  prevCursorY = 0;
  cursorStep = 0;
  peakStep = 0;
  totalDistance = 0;
  clickCount = 0;
  clickX = 0;
  clickY = 0;
  lastActivityTime = 0;
  idle = false;
  targetVisibility = 0;
  fade = 0;
  dim = 1;
  startTime: number;
  lastStatsTime = 0;
  lastFrameTime = -1;
  label = "overlay";

  // Whether anything may have been drawn since the last clear: a faded-out
  // page then leaves its clear canvas alone instead of clearing it each frame.
  private canvasDirty = true;
  private frameRequested = false;
  private paused = false;
  readonly random: Random;
  private readonly activeSlots: number[] = [];

  constructor(
    private readonly surface: OverlaySurface,
    private readonly host: RuntimeHost,
    private readonly runtimeEnv: RuntimeEnv,
  ) {
    const ratio = runtimeEnv.devicePixelRatio;
    this.dpr = isFiniteNumber(ratio) && ratio > 0 ? ratio : 1;
    this.random = runtimeEnv.random ?? Math.random;
    this.renderer = new OverlayRenderer(surface.ctx, this.random);
    this.startTime = runtimeEnv.now();
  }

  get reducedMotion(): boolean {
    return this.runtimeEnv.reducedMotion;
  }

  applyGravityWells(state: TrailState, config: TrailConfig, dt: number): void {
    this.renderer.effects.applyGravityWells(state, config, dt);
  }

  private clockOverride: (() => number) | null = null;

  now(): number {
    return this.clockOverride ? this.clockOverride() : this.runtimeEnv.now();
  }

  // Replaces the page clock (null restores it), for a caller that drives
  // renderFrame with synthetic timestamps.
  setClock(clock: (() => number) | null): void {
    this.clockOverride = clock;
  }

  get surfaceCanvas(): HTMLCanvasElement {
    return this.surface.canvas;
  }

  // --- canvas and window -------------------------------------------------

  sizeOverlayCanvas(): void {
    const { width, height } = this.runtimeEnv.innerSize();
    const canvas = this.surface.canvas;
    const w = Math.max(0, Math.round(width * this.dpr));
    const h = Math.max(0, Math.round(height * this.dpr));
    // Setting the backing size clears it, even to the same value.
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    this.canvasDirty = false;
  }

  async refreshWindowOffset(): Promise<void> {
    try {
      const pos = await this.host.windowOp<unknown>("outerPosition");
      const p = readScreenPoint(pos);
      if (!p) return;
      this.offsetX = p.x;
      this.offsetY = p.y;
      const size = this.runtimeEnv.innerSize();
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

  private toCanvas(p: ScreenPoint): ScreenPoint {
    return { x: (p.x - this.offsetX) / this.dpr, y: (p.y - this.offsetY) / this.dpr };
  }

  // --- events ------------------------------------------------------------

  onCursorMove(payload: unknown): void {
    const screen = readScreenPoint(payload);
    if (!screen) return;
    const p = this.toCanvas(screen);
    const step = Math.hypot(p.x - this.cursorX, p.y - this.cursorY);
    this.cursorStep = step;
    this.totalDistance += step;
    if (step > this.peakStep) this.peakStep = step;
    this.prevCursorX = this.cursorX;
    this.prevCursorY = this.cursorY;
    this.cursorX = p.x;
    this.cursorY = p.y;
    if (step > 0.5) {
      this.lastActivityTime = this.now();
      this.idle = false;
    }
    for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
      const state = this.states[slot];
      if (state.initialized) continue;
      const angle = (Math.PI * 2 * slot) / 4;
      const distance = 0.35 * this.trails[slot].leashLength;
      state.orbX = p.x + Math.cos(angle) * distance;
      state.orbY = p.y + Math.sin(angle) * distance;
      state.initialized = true;
    }
  }

  onCursorClick(payload: unknown): void {
    const screen = readScreenPoint(payload);
    if (!screen) return;
    const p = this.toCanvas(screen);
    this.clickX = p.x;
    this.clickY = p.y;
    this.clickCount += 1;
    const t = this.now();
    const effects = this.renderer.effects;
    for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
      const config = this.trails[slot];
      if (!config.enabled) continue;
      const colour = trailColor(config, this.cursorStep, t, slot);
      if (config.persistOnClick) effects.addPersistDots(p.x, p.y, colour, 12);
      if (config.gravityWell) effects.addGravityWell(p.x, p.y, config.gravityWellStrength);
    }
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
    this.lastFrameTime = -1;
    if (hidden && this.host.native) {
      console.warn(
        "[overlay] document became hidden while native overlay is active; requesting repair",
      );
      this.host.fire("repair_overlay");
    }
  }

  // --- frame loop --------------------------------------------------------

  private readonly onAnimationFrame = (t: number): void => {
    this.frameRequested = false;
    if (!this.paused) this.renderFrame(t);
  };

  requestNextFrame(): void {
    if (this.paused || this.frameRequested) return;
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
    this.requestNextFrame();
  }

  renderFrame(t: number): void {
    this.requestNextFrame();
    if (this.lastFrameTime < 0) {
      this.lastFrameTime = t;
      return;
    }
    const interval = t - this.lastFrameTime;
    this.lastFrameTime = t;
    const dt = Math.max(0, Math.min(interval / 1000, 0.1));

    const report = this.quality.update(interval, dt, this.global.performanceMode);
    if (report) this.host.send("overlay-quality", report);
    if (this.quality.skipThisFrame()) return;

    const g = this.global;
    if (
      g.autoDim &&
      this.lastActivityTime > 0 &&
      (t - this.lastActivityTime) / 1000 > g.autoDimDelay
    ) {
      this.dim += (g.autoDimOpacity - this.dim) * Math.min(2 * dt, 1);
    } else {
      this.dim += (1 - this.dim) * Math.min(4 * dt, 1);
    }
    this.fade += (this.targetVisibility - this.fade) * Math.min(4 * dt, 1);

    const ctx = this.surface.ctx;
    const canvas = this.surface.canvas;
    if (this.canvasDirty) {
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      this.canvasDirty = false;
    }
    if (this.fade < 0.01) return;

    const slots = this.activeSlots;
    slots.length = 0;
    for (const s of activeSlotsOf(this.trails, g.activeTrailCount)) slots.push(s);
    if (slots.length === 0) return;

    const limit = idleLimit(this.trails, slots);
    this.idle =
      this.lastActivityTime > 0 && (t - this.lastActivityTime) / 1000 > limit && limit > 0;

    const frameAlpha = g.masterOpacity * this.fade * this.dim;
    const scale = g.masterScale;
    const reduced = this.runtimeEnv.reducedMotion;
    const level = this.quality.level;
    const effects = this.renderer.effects;
    const now = this.now();

    this.canvasDirty = true;
    ctx.save();
    ctx.scale(this.dpr, this.dpr);

    const first = this.trails[slots[0]];
    if (first.textureOverlay !== "none") {
      this.renderer.textures.renderTextureOverlay(
        ctx,
        first,
        canvas.width / this.dpr,
        canvas.height / this.dpr,
      );
    }

    for (const slot of slots) {
      const state = this.states[slot];
      if (!state.initialized) continue;
      const config = this.trails[slot];
      updateOrb(state, config, dt, slot, slots, this);
      const speed = Math.hypot(state.orbVx, state.orbVy);
      const colour = applyHueShift(trailColor(config, speed, t, slot), g.globalHueShift);
      const triple = toRgbTriple(colour);

      state.trail.push({ x: state.orbX, y: state.orbY, speed });
      const keep = trailPointLimit(effectiveTrailLength(config.trailLength, level, reduced), scale);
      if (state.trail.length > keep) state.trail.splice(0, state.trail.length - keep);

      echoStep(state, config, t, dt);

      ctx.globalCompositeOperation = "lighter";
      renderEchoes(ctx, state.echoes, triple, config.opacity * frameAlpha);
      renderAfterimages(ctx, state, config, triple, frameAlpha);
      updateAfterimages(state, config, t);
      renderTrail(ctx, state, config, triple, frameAlpha, now);
      updateParticles(
        state,
        config,
        dt,
        effectiveParticleCount(config.particleCount, level, reduced),
        this.renderer.particlePool,
        this.random,
      );
      renderParticles(ctx, state, config, triple, frameAlpha);

      ctx.globalCompositeOperation = "source-over";
      effects.updateBursts(state, config, t, colour);
      if (config.showTether) renderTether(ctx, this.cursorX, this.cursorY, state, triple);

      ctx.globalCompositeOperation = "lighter";
      renderOrb(ctx, state, config, triple, scale, frameAlpha, speed, t);

      ctx.globalCompositeOperation = "source-over";
      if (config.showAnchor) renderAnchor(ctx, this.cursorX, this.cursorY, triple);
    }

    ctx.globalCompositeOperation = "source-over";
    effects.updateGravityWells(dt);
    effects.renderGravityWells(ctx);
    effects.renderBursts(ctx, dt);
    effects.renderPersistDots(ctx, dt);
    if (slots.length >= 2 && slots.some((s) => this.trails[s].nexusMode)) {
      renderNexusLinks(ctx, slots, this.states, this.trails, t);
    }
    ctx.restore();

    if (t - this.lastStatsTime > 2000) {
      this.lastStatsTime = t;
      this.host.send("overlay-stats", this.stats(t));
    }
  }

  stats(t: number): OverlayStats {
    return {
      uptime: Math.round((t - this.startTime) / 1000),
      distance: Math.round(this.totalDistance),
      clicks: this.clickCount,
      peakSpeed: Math.round(this.peakStep),
    };
  }
}

function readSize(value: unknown): { width: number; height: number } | null {
  if (typeof value !== "object" || value === null) return null;
  const { width, height } = value as Record<string, unknown>;
  return isFiniteNumber(width) && isFiniteNumber(height) ? { width, height } : null;
}
