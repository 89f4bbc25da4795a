import { describe, expect, it } from "vitest";
import { DEFAULT_TRAIL, type TrailConfig } from "../shared/settings";
import {
  advanceMote,
  afterimageSpacing,
  burstInterval,
  copiesAtLevel,
  echoStep,
  EffectLayer,
  nexusAlpha,
  renderAfterimages,
  renderEchoes,
  renderNexusLinks,
  updateAfterimages,
  type Mote,
} from "./effects";
import { GlowSprites } from "../shared/glow-sprites";
import {
  recordingContext,
  seededRandom,
  type RecordedGradient,
  type RecordingContext,
} from "../shared/test-canvas";
import { BurstPool, createTrailState, type TrailState } from "../shared/trail";

function config(over: Partial<TrailConfig> = {}): TrailConfig {
  return { ...DEFAULT_TRAIL, ...over };
}

function stateWithTrail(n = 5): TrailState {
  const s = createTrailState();
  for (let i = 0; i < n; i++) s.trail.push({ x: i, y: 2 * i, speed: 0 });
  return s;
}

describe("random bursts", () => {
  it.each([
    [0, 2000],
    [0.3, 1000 / 1.7],
    [1, 1000 / 4.5],
  ])("burstFrequency %f fires every %f ms", (freq, ms) => {
    expect(burstInterval(freq)).toBeCloseTo(ms, 9);
  });

  it("fires only once the interval has passed, with 6 to 15 sparks at the orb", () => {
    const layer = new EffectLayer(new BurstPool(), seededRandom(3));
    const s = createTrailState();
    s.orbX = 40;
    s.orbY = 50;
    const c = config({ randomBursts: true, burstFrequency: 0 });
    layer.updateBursts(s, c, 2000, "#ff0000");
    expect(layer.burstParticles).toHaveLength(0);
    layer.updateBursts(s, c, 2001, "#ff0000");
    const n = layer.burstParticles.length;
    expect(n).toBeGreaterThanOrEqual(6);
    expect(n).toBeLessThanOrEqual(15);
    layer.updateBursts(s, c, 4000, "#ff0000");
    expect(layer.burstParticles).toHaveLength(n);
    for (const p of layer.burstParticles) {
      expect([p.x, p.y, p.life, p.color]).toEqual([40, 50, 1, "#ff0000"]);
      const speed = Math.hypot(p.vx, p.vy);
      expect(speed).toBeGreaterThanOrEqual(50);
      expect(speed).toBeLessThan(200);
      expect(p.maxLife).toBeGreaterThanOrEqual(0.4);
      expect(p.maxLife).toBeLessThan(1);
    }
    // Switched off, an overdue burst neither fires nor restarts its timer.
    layer.updateBursts(s, config(), 9000, "#fff");
    expect(layer.burstParticles).toHaveLength(n);
    expect(s.lastBurstTime).toBe(2001);
  });

  it("returns dead sparks to the pool and draws live ones at 0.7 of their life", () => {
    const pool = new BurstPool();
    const layer = new EffectLayer(pool, () => 0);
    const s = createTrailState();
    layer.updateBursts(s, config({ randomBursts: true }), 10_000, "#000000");
    expect(layer.burstParticles).toHaveLength(6);
    const rec = recordingContext();
    layer.renderBursts(rec.ctx, 0.1);
    expect(rec.named("fill")[0].fillStyle).toBe("rgba(0, 0, 0, 0.525)");
    for (let i = 0; i < 4; i++) layer.renderBursts(rec.ctx, 0.1);
    expect(layer.burstParticles).toHaveLength(0);
    expect(pool.size).toBe(6);
  });
});

describe("motes", () => {
  it("apply drag once per frame and fall at 30 px/s²", () => {
    const m: Mote = { x: 0, y: 0, vx: 100, vy: 0, life: 1, maxLife: 0.5, size: 2, color: "" };
    expect(advanceMote(m, 0.1)).toBe(true);
    expect(m).toMatchObject({ x: 10, y: 0, vx: 94, vy: 3 });
    expect(m.life).toBeCloseTo(0.8);
    m.life = 0.1;
    expect(advanceMote(m, 0.1)).toBe(false);
  });

  it("sprays 12 dots per click, spread evenly with up to 0.3 rad of jitter", () => {
    const layer = new EffectLayer(new BurstPool(), seededRandom(7));
    layer.addPersistDots(10, 20, "#00ff00", 12);
    layer.addPersistDots(10, 20, "#ff0000", 12);
    expect(layer.persistDots).toHaveLength(24);
    layer.persistDots.slice(0, 12).forEach((d, e) => {
      const angle = Math.atan2(d.vy, d.vx);
      const jitter =
        (((angle - (Math.PI * 2 * e) / 12) % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
      expect(jitter).toBeLessThan(0.3);
      expect(Math.hypot(d.vx, d.vy)).toBeGreaterThanOrEqual(40);
      expect(d).toMatchObject({ x: 10, y: 20, life: 1, color: "#00ff00" });
    });
    expect(layer.persistDots[12].color).toBe("#ff0000");
  });
});

describe("gravity wells", () => {
  it.each([
    // orb distance from the well, pull on a trail with strength 1 (px/s per s)
    [0, 0],
    [50, 200 / 100],
    [150, 200 / 200],
  ])("at %f px pulls by %f", (dist, pull) => {
    const layer = new EffectLayer(new BurstPool());
    layer.addGravityWell(100, 0, 1);
    const s = createTrailState();
    s.orbX = 100 - dist;
    layer.applyGravityWells(s, config({ gravityWell: true, gravityWellStrength: 1 }), 1);
    expect(s.orbVx).toBeCloseTo(pull, 9);
    expect(s.orbVy).toBe(0);
  });

  it("ignore a trail without gravityWell and fade out over 2 s", () => {
    const layer = new EffectLayer(new BurstPool());
    layer.addGravityWell(100, 0, 1);
    layer.addGravityWell(100, 0, 1);
    const s = createTrailState();
    layer.applyGravityWells(s, config({ gravityWell: false }), 1);
    expect(s.orbVx).toBe(0);
    layer.applyGravityWells(s, config({ gravityWell: true, gravityWellStrength: 0.5 }), 0.1);
    expect(s.orbVx).toBeCloseTo(2 * (200 / 150) * 0.1 * 0.5, 9);
    layer.updateGravityWells(1);
    expect(layer.gravityWells[0].life).toBeCloseTo(0.5);
    layer.updateGravityWells(1);
    expect(layer.gravityWells).toHaveLength(0);
  });
});

describe("gravity well drawing", () => {
  // Wells at life 1 (radius 10), 0.5 (radius 40) and 0.25 (radius 55).
  function layerWithWells(sprites?: GlowSprites) {
    const layer = new EffectLayer(new BurstPool(), Math.random, sprites);
    for (const [x, life] of [
      [20.3, 1],
      [100, 0.5],
      [200, 0.25],
    ]) {
      layer.addGravityWell(x, 50, 1);
      layer.gravityWells[layer.gravityWells.length - 1].life = life;
    }
    return layer;
  }

  it("copies each glow from a violet sprite of its size, at its alpha, centred on the well", () => {
    const made: RecordingContext[] = [];
    const sprites = new GlowSprites(0.5, 100, () => {
      const rec = recordingContext();
      made.push(rec);
      return { canvas: { width: 0, height: 0 } as never, ctx: rec.ctx };
    });
    const rec = recordingContext();
    rec.ctx.setTransform(2, 0, 0, 2, 10, 0);
    layerWithWells(sprites).renderGravityWells(rec.ctx);
    const copies = rec.named("drawImage");
    // The well of radius 55 is 110 backing-store px: beyond the sprites, a gradient.
    expect(copies).toHaveLength(2);
    expect(copies.map((c) => c.globalAlpha)).toEqual([0.15, 0.075]);
    const centres = copies.map((c) => {
      const [canvas, x, y] = c.args as [{ width: number }, number, number];
      return [x + canvas.width / 2, y + canvas.width / 2, canvas.width / 2];
    });
    expect(centres).toEqual([
      [51, 100, 20],
      [210, 100, 80],
    ]);
    const stops = made.map((m) => (m.named("fill")[0].fillStyle as RecordedGradient).stops);
    expect(stops[0]).toEqual([
      [0, "rgba(255, 255, 255, 0.5)"],
      [0.5, "rgba(168, 85, 247, 1)"],
      [1, "rgba(168, 85, 247, 0)"],
    ]);
    const fills = rec.named("fill");
    expect(fills).toHaveLength(1);
    expect(fills[0].transform).toEqual([2, 0, 0, 2, 10, 0]);
    expect(fills[0].globalAlpha).toBe(1);
    expect((fills[0].fillStyle as RecordedGradient).args).toEqual([200, 50, 0, 200, 50, 55]);
    expect(rec.transform()).toEqual([2, 0, 0, 2, 10, 0]);
    expect(rec.ctx.globalAlpha).toBe(1);
  });

  it("fills gradients where there is no canvas for sprites", () => {
    const rec = recordingContext();
    layerWithWells().renderGravityWells(rec.ctx);
    expect(rec.named("drawImage")).toHaveLength(0);
    const g = rec.named("fill").map((c) => (c.fillStyle as RecordedGradient).args[5]);
    expect(g).toEqual([10, 40, 55]);
  });
});

describe("echoes", () => {
  function run(interval: number, seconds: number): { maxAlive: number; state: TrailState } {
    const s = stateWithTrail();
    const c = config({ trailEcho: true, trailEchoInterval: interval });
    let maxAlive = 0;
    for (let t = 16; t <= seconds * 1000; t += 16) {
      echoStep(s, c, t, 0.016);
      maxAlive = Math.max(maxAlive, s.echoes.length);
    }
    return { maxAlive, state: s };
  }

  it.each([
    [1.5, 2],
    [0.5, 3],
    [5, 1],
  ])("interval %f s keeps at most %i alive", (interval, alive) => {
    expect(run(interval, 10).maxAlive).toBe(alive);
  });

  it("drops the oldest while still visible at the cap, and copies points", () => {
    const { state } = run(0.5, 2.1);
    expect(state.echoes).toHaveLength(3);
    expect(state.echoes.every((e) => e.age < e.maxAge)).toBe(true);
    state.trail[0].x = 999;
    expect(state.echoes[0].points[0]).toEqual({ x: 0, y: 0 });
  });

  it("age out after 2 s once switched off", () => {
    const s = stateWithTrail();
    echoStep(s, config({ trailEcho: true }), 2000, 0.25);
    expect(s.echoes).toHaveLength(1);
    for (let i = 0; i < 6; i++) echoStep(s, config(), 2000, 0.25);
    expect(s.echoes[0].age).toBe(1.75);
    echoStep(s, config(), 2000, 0.25);
    expect(s.echoes).toHaveLength(0);
  });
});

describe("afterimages", () => {
  it.each([
    [5, 16],
    [2, 40],
    [20, 4],
    [0, 80],
  ])("count %i spaces copies %f ms apart", (count, ms) => {
    expect(afterimageSpacing(count)).toBe(ms);
  });

  it("hold the most recent copies and fade out within 60 frames when switched off", () => {
    const s = stateWithTrail();
    const on = config({ afterimages: true, afterimageCount: 5 });
    for (let frame = 1; frame <= 30; frame++) updateAfterimages(s, on, frame * 17);
    expect(s.afterimages.map((a) => a.age)).toEqual([5, 4, 3, 2, 1]);
    expect(s.lastAfterimageTime).toBe(30 * 17);
    // 16 ms apart is not more than the spacing: no copy is taken.
    updateAfterimages(s, on, 30 * 17 + 16);
    expect(s.afterimages.map((a) => a.age)).toEqual([6, 5, 4, 3, 2]);

    const off = config({ afterimages: false, afterimageCount: 5 });
    for (let i = 0; i < 57; i++) updateAfterimages(s, off, 10_000);
    expect(s.afterimages).toHaveLength(2);
    updateAfterimages(s, off, 10_000);
    updateAfterimages(s, off, 10_000);
    expect(s.afterimages).toHaveLength(0);
  });
});

describe("copies at a quality level", () => {
  it.each([
    // count, level, copies drawn
    [20, 1, 20],
    [20, 0.4, 8],
    [20, 0.3, 6],
    [3, 0.4, 1],
    [3, 0.5, 2],
    [1, 0.3, 1],
    [0, 0.3, 0],
  ])("%i copies at level %f draw %i", (count, level, drawn) => {
    expect(copiesAtLevel(count, level)).toBe(drawn);
  });

  // Copies far apart, so each one's points name it.
  function copies(n: number) {
    return Array.from({ length: n }, (_, i) => ({
      points: [
        { x: 1000 * i, y: 0 },
        { x: 1000 * i + 50, y: 0 },
      ],
      age: 0,
      maxAge: 2,
    }));
  }
  const drawnCopies = (rec: RecordingContext) =>
    [...new Set(rec.calls.filter((c) => c.name === "moveTo").map((c) => c.args[0] as number))]
      .map((x) => Math.floor(x / 1000))
      .sort();

  it("draws the newest echoes and afterimages", () => {
    let rec = recordingContext();
    renderEchoes(rec.ctx, copies(3), "1, 2, 3", 1, 0.4);
    expect(drawnCopies(rec)).toEqual([2]);
    rec = recordingContext();
    const s = createTrailState();
    s.afterimages = copies(10).map((c) => ({ points: c.points, age: 1 }));
    renderAfterimages(rec.ctx, s, config({ afterimageCount: 10 }), "1, 2, 3", 1, 0.3);
    expect(drawnCopies(rec)).toEqual([7, 8, 9]);
    rec = recordingContext();
    renderAfterimages(rec.ctx, s, config({ afterimageCount: 10 }), "1, 2, 3", 1);
    expect(drawnCopies(rec)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });
});

describe("nexus links", () => {
  it.each([
    [0, 0.22],
    [99, 0.11],
    [197, 0.22 - 197 / 900],
    [198, 0],
    [400, 0],
  ])("orbs %f px apart link at alpha %f", (dist, alpha) => {
    expect(nexusAlpha(dist)).toBeCloseTo(alpha, 12);
  });

  it("links every pair of active trails in the mix of their primary colours", () => {
    const states = [0, 1, 2].map(() => createTrailState());
    states[1].orbX = 99;
    states[2].orbX = 300;
    const configs = [
      config({ colorPrimary: "#000000" }),
      config({ colorPrimary: "#ffffff" }),
      config(),
    ];
    const rec = recordingContext();
    renderNexusLinks(rec.ctx, [0, 1, 2], states, configs, 0);
    const strokes = rec.named("stroke");
    expect(strokes).toHaveLength(1);
    expect(strokes[0].strokeStyle).toMatch(/^rgba\(128, 128, 128, 0\.11/);
    expect(rec.named("arc")[0].args.slice(0, 3)).toEqual([49.5, 0, 2]);
  });
});
