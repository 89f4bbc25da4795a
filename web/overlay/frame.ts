// One frame of the overlay: the trails' simulation and drawing in their fixed
// order and composite modes, drawn only where something is.
//
// Presenting a changed full-screen transparent canvas is what costs, not the
// drawing, so the renderer keeps the rectangle the last frame drew on and
// clears only that; a slot or an effect that lies wholly outside this canvas
// (a trail on another monitor) is simulated but not drawn; and a frame with
// nothing to clear and nothing to draw makes no canvas call at all, so the page
// has nothing new to present. Everything the canvas shows outside the cleared
// rectangle is what a full clear and redraw would leave there: the texture
// (put back in the cleared rectangle) or nothing.
import { toRgbTriple } from "../shared/colour";
import { applyHueShift, trailColor } from "../shared/colour-modes";
import {
  orbExtent,
  rgba,
  renderAnchor,
  renderOrb,
  renderParticles,
  renderTether,
  renderTrail,
  trailExtent,
} from "../shared/draw";
import { createCanvasSurface, GlowSprites } from "../shared/glow-sprites";
import type { GlobalConfig, TrailConfig } from "../shared/settings";
import {
  BurstPool,
  ParticlePool,
  updateOrb,
  updateParticles,
  type OrbEnvironment,
  type TrailPoint,
  type TrailState,
} from "../shared/trail";
import {
  echoStep,
  EffectLayer,
  renderAfterimages,
  renderEchoes,
  renderNexusLinks,
  updateAfterimages,
  wellRadius,
  type Random,
} from "./effects";
import { effectiveParticleCount, effectiveTrailLength, trailPointLimit } from "./quality";
import { Region, type Rect } from "./region";
import { TextureCache } from "./textures";

export interface FrameInput {
  // Frame timestamp and the page clock, ms; the clamped step, s.
  t: number;
  now: number;
  dt: number;
  slots: readonly number[];
  trails: readonly TrailConfig[];
  global: GlobalConfig;
  frameAlpha: number;
  level: number;
  reducedMotion: boolean;
  cursorX: number;
  cursorY: number;
}

// Appends a point and drops the oldest beyond `keep`, reusing a dropped point's
// record so that a trail at its length allocates nothing.
export function appendTrailPoint(
  trail: TrailPoint[],
  x: number,
  y: number,
  speed: number,
  keep: number,
): void {
  let point: TrailPoint | undefined;
  while (trail.length >= keep && trail.length > 0) point = trail.shift();
  if (point) {
    point.x = x;
    point.y = y;
    point.speed = speed;
  } else {
    point = { x, y, speed };
  }
  trail.push(point);
  while (trail.length > keep) trail.shift();
}

// Trail glows come in sizes half a backing-store pixel apart; larger ones than
// this (a very wide trail) are drawn as gradients.
const GLOW_STEPS = 2;
const GLOW_MAX_RADIUS = 48;

export class OverlayRenderer {
  readonly particlePool = new ParticlePool();
  readonly burstPool = new BurstPool();
  readonly effects: EffectLayer;
  readonly textures: TextureCache;

  // What the canvas holds besides the texture, in logical px, and which
  // texture regeneration it shows (-1 for none).
  private readonly drawn = new Region();
  // What changed on the canvas since the last presentation, in logical px.
  private readonly damage = new Region();
  private textureShown = -1;
  private readonly box = new Region();
  private readonly frameDrawn = new Region();
  private readonly rect: Rect = { x: 0, y: 0, width: 0, height: 0 };
  private readonly cleared: Rect[] = [];
  // The colour text last resolved per slot: most modes repeat it frame after frame.
  private readonly lastColour: string[] = ["", "", "", ""];
  private readonly lastTriple: string[] = ["", "", "", ""];
  // Each slot's glow images, in its colour of the moment.
  readonly glows: GlowSprites[] = [0, 1, 2, 3].map(
    () => new GlowSprites(GLOW_STEPS, GLOW_MAX_RADIUS, createCanvasSurface, rgba),
  );

  constructor(
    readonly ctx: CanvasRenderingContext2D,
    private readonly canvas: { width: number; height: number },
    private readonly dpr: number,
    readonly random: Random,
  ) {
    this.effects = new EffectLayer(this.burstPool, random);
    this.textures = new TextureCache(createCanvasSurface, random);
    this.sizeRegions();
  }

  private sizeRegions(): void {
    const w = this.canvas.width / this.dpr;
    const h = this.canvas.height / this.dpr;
    for (const r of [this.drawn, this.damage, this.box, this.frameDrawn]) r.setCanvas(w, h);
  }

  // The backing store was resized, which cleared it.
  canvasCleared(): void {
    this.sizeRegions();
    this.textureShown = -1;
    this.damage.everything();
  }

  // The backing-store rectangles that changed since the last call, written
  // into `out`; returns how many (none when nothing changed). The damage
  // starts over.
  takeDamage(out: Rect[]): number {
    if (this.damage.empty) return 0;
    const n = this.damage.rects(this.dpr, this.canvas.width, this.canvas.height, out);
    this.damage.clear();
    return n;
  }

  // Whether the canvas may show anything.
  get painted(): boolean {
    return !this.drawn.empty || this.textureShown >= 0;
  }

  // Clears whatever the canvas shows (a faded-out or empty frame).
  clearAll(): void {
    if (!this.painted) return;
    this.ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    this.canvasCleared();
  }

  private resolveTriple(slot: number, colour: string): string {
    if (this.lastColour[slot] !== colour) {
      this.lastColour[slot] = colour;
      this.lastTriple[slot] = toRgbTriple(colour);
    }
    return this.lastTriple[slot];
  }

  // Clears what the previous frame drew and puts the texture there back.
  // Returns the texture's regeneration number, or -1 when there is none.
  private prepare(input: FrameInput): number {
    const ctx = this.ctx;
    const { width, height } = this.canvas;
    const w = width / this.dpr;
    const h = height / this.dpr;
    const first = input.trails[input.slots[0]];
    const texture =
      first.textureOverlay !== "none" ? this.textures.fetchTexture(first, w, h) : null;
    const generation = texture ? this.textures.generation : -1;
    if (generation !== this.textureShown) {
      // A texture came, went or changed: the whole canvas is new.
      ctx.clearRect(0, 0, width, height);
      this.damage.everything();
      if (texture) {
        ctx.save();
        try {
          ctx.scale(this.dpr, this.dpr);
          this.textures.renderTextureOverlay(ctx, first, w, h);
        } finally {
          ctx.restore();
        }
      }
    } else if (!this.drawn.empty) {
      this.damage.addRegion(this.drawn);
      const n = this.drawn.rects(this.dpr, width, height, this.cleared);
      for (let i = 0; i < n; i++) {
        const r = this.cleared[i];
        ctx.clearRect(r.x, r.y, r.width, r.height);
        if (texture) this.textures.patchTexture(ctx, r, this.dpr);
      }
    }
    this.textureShown = generation;
    this.drawn.clear();
    return generation;
  }

  // The context is saved and scaled only once something is to be drawn: a
  // frame with nothing on this canvas makes no call at all.
  private begun = false;
  private begin(): void {
    if (this.begun) return;
    this.begun = true;
    this.ctx.save();
    this.ctx.scale(this.dpr, this.dpr);
  }

  private visible(region: Region): boolean {
    return region.within(this.dpr, this.canvas.width, this.canvas.height, this.rect) !== null;
  }

  // Simulates and draws one frame of the active slots. `env` is what the orb
  // step reads from the page.
  drawFrame(input: FrameInput, env: OrbEnvironment, states: readonly TrailState[]): void {
    const ctx = this.ctx;
    const { t, dt, slots, trails, global: g, frameAlpha, level, now } = input;
    const scale = g.masterScale;
    const effects = this.effects;
    this.prepare(input);
    // Until every step below has run, the canvas may hold anything: a frame
    // cut short by an exception leaves the next one clearing it all.
    this.drawn.everything();
    const drawn = this.frameDrawn;
    drawn.clear();

    this.begun = false;
    try {
      const box = this.box;
      for (const slot of slots) {
        const state = states[slot];
        if (!state.initialized) continue;
        const config = trails[slot];
        updateOrb(state, config, dt, slot, slots, env);
        const speed = Math.hypot(state.orbVx, state.orbVy);
        const colour = applyHueShift(trailColor(config, speed, t, slot), g.globalHueShift);
        const triple = this.resolveTriple(slot, colour);

        const keep = trailPointLimit(
          effectiveTrailLength(config.trailLength, level, input.reducedMotion),
          scale,
        );
        appendTrailPoint(state.trail, state.orbX, state.orbY, speed, keep);
        echoStep(state, config, t, dt);
        // The particles move before anything of the slot is drawn, so that the
        // slot's whole extent is known first; no drawing step reads them earlier.
        updateParticles(
          state,
          config,
          dt,
          effectiveParticleCount(config.particleCount, level, input.reducedMotion),
          this.particlePool,
          this.random,
        );

        box.clear();
        box.addPath(state.trail, trailExtent(config, state.trail.length));
        for (const e of state.echoes) box.addPath(e.points, 1);
        for (const a of state.afterimages) box.addPath(a.points, 0.25 * config.trailWidth);
        for (const p of state.particles) box.addPoint(p.x, p.y, p.size * p.life);
        box.addPoint(state.orbX, state.orbY, orbExtent(config, scale));
        if (config.showTether) {
          box.addSegment(input.cursorX, input.cursorY, state.orbX, state.orbY, 5);
        } else if (config.showAnchor) {
          box.addPoint(input.cursorX, input.cursorY, 5);
        }
        const show = this.visible(box);

        if (show) {
          this.begin();
          ctx.globalCompositeOperation = "lighter";
          renderEchoes(ctx, state.echoes, triple, config.opacity * frameAlpha, level);
          renderAfterimages(ctx, state, config, triple, frameAlpha, level);
        }
        updateAfterimages(state, config, t);
        if (show) {
          renderTrail(ctx, state, config, triple, frameAlpha, now, this.glows[slot]);
          renderParticles(ctx, state, config, triple, frameAlpha);
        }

        if (show) ctx.globalCompositeOperation = "source-over";
        effects.updateBursts(state, config, t, colour);
        if (show) {
          if (config.showTether) renderTether(ctx, input.cursorX, input.cursorY, state, triple);
          ctx.globalCompositeOperation = "lighter";
          renderOrb(ctx, state, config, triple, scale, frameAlpha, speed, t);
          ctx.globalCompositeOperation = "source-over";
          if (config.showAnchor) renderAnchor(ctx, input.cursorX, input.cursorY, triple);
          drawn.addRegion(box);
        }
      }

      effects.updateGravityWells(dt);
      effects.advanceBursts(dt);
      effects.advancePersistDots(dt);
      let nexus = false;
      if (slots.length >= 2) for (const s of slots) nexus ||= trails[s].nexusMode;
      box.clear();
      for (const w of effects.gravityWells) box.addPoint(w.x, w.y, wellRadius(w.life));
      for (const p of effects.burstParticles) box.addPoint(p.x, p.y, p.size * p.life);
      for (const d of effects.persistDots) box.addPoint(d.x, d.y, d.size * d.life);
      // Links run between every two orbs.
      if (nexus) {
        for (const a of slots) {
          for (const b of slots) {
            if (a < b)
              box.addSegment(states[a].orbX, states[a].orbY, states[b].orbX, states[b].orbY, 4);
          }
        }
      }
      if (this.visible(box)) {
        this.begin();
        ctx.globalCompositeOperation = "source-over";
        effects.renderGravityWells(ctx);
        effects.drawBursts(ctx);
        effects.drawPersistDots(ctx);
        if (nexus) renderNexusLinks(ctx, slots, states, trails, t);
        drawn.addRegion(box);
      }
    } finally {
      if (this.begun) ctx.restore();
    }
    this.drawn.copy(drawn);
    this.damage.addRegion(drawn);
  }
}
