import { describe, expect, it } from "vitest";
import { OverlayRuntime, type RuntimeHost } from "./runtime";
import { appendTrailPoint } from "./frame";
import { MAX_GRAVITY_WELLS, MAX_PERSIST_DOTS } from "./effects";
import { Region } from "./region";
import { recordingContext } from "../shared/test-canvas";
import type { TrailPoint } from "../shared/trail";

const host: RuntimeHost = {
  native: false,
  label: () => "overlay",
  call: () => Promise.reject(new Error("no host")),
  fire: () => {},
  send: () => {},
  windowOp: () => Promise.reject(new Error("no window")),
};

// A 400 × 300 window at device pixel ratio 2, switched on and faded in, the
// cursor placed at (x, y) logical px.
function running(trail: Record<string, unknown> = {}, size = { width: 400, height: 300 }) {
  const rec = recordingContext();
  const canvas = { width: 0, height: 0, style: {} } as unknown as HTMLCanvasElement;
  let clock = 1000;
  const runtime = new OverlayRuntime({ canvas, ctx: rec.ctx }, host, {
    now: () => clock,
    requestFrame: () => {},
    devicePixelRatio: 2,
    reducedMotion: false,
    random: () => 0.5,
    innerSize: () => size,
  });
  runtime.sizeOverlayCanvas();
  runtime.applySettings({ global: { overlayEnabled: true }, trails: [trail] });
  runtime.fade = 1;
  let t = 1000;
  runtime.renderFrame(t);
  const frames = (n: number) => {
    for (let i = 0; i < n; i++) {
      t += 16;
      clock = t;
      runtime.renderFrame(t);
    }
  };
  const moveTo = (x: number, y: number) => runtime.onCursorMove({ x: x * 2, y: y * 2 });
  return { runtime, rec, canvas, frames, moveTo };
}

// Hundreds of frames through the recording canvas: slow on a busy machine.
describe("frame region", { timeout: 30_000 }, () => {
  it("clears only around what the last frame drew, in whole backing-store pixels", () => {
    const { rec, frames, moveTo } = running();
    moveTo(100, 100);
    frames(60);
    const clears = rec.named("clearRect").slice(-10);
    expect(clears).toHaveLength(10);
    for (const c of clears) {
      const [x, y, w, h] = c.args as number[];
      expect([x, y, w, h].every(Number.isInteger)).toBe(true);
      // The orb's glow (14 × 2.9 px) and the particles around (100, 100),
      // at ratio 2, and nothing like the whole 800 × 600 store.
      expect(x).toBeGreaterThan(0);
      expect(y).toBeGreaterThan(0);
      expect(w * h).toBeLessThan(800 * 600 * 0.2);
      expect(c.transform).toEqual([1, 0, 0, 1, 0, 0]);
    }
  });

  it("does no canvas work at all once everything lies off the canvas", () => {
    // No particles, so nothing lingers once the orb has left.
    const { rec, frames, moveTo } = running({ particleCount: 0 });
    moveTo(100, 100);
    frames(30);
    // The cursor goes to another monitor: the trail follows it out.
    moveTo(3000, 100);
    frames(120);
    const settled = rec.calls.length;
    frames(30);
    expect(rec.calls.slice(settled)).toEqual([]);
    // And comes back.
    moveTo(150, 150);
    frames(5);
    expect(rec.named("arc").length).toBeGreaterThan(0);
  });

  it("redraws the texture whole when it changes and puts it back where it clears", () => {
    const { runtime, rec, frames, moveTo } = running({ textureOverlay: "starfield" });
    moveTo(100, 100);
    frames(3);
    const draws = rec.named("drawImage");
    // The texture cache has no DOM canvas here, so it shows nothing.
    expect(draws).toHaveLength(0);
    // With a surface the first frame draws it whole, later ones patch it.
    const patched = running({ textureOverlay: "starfield" });
    const textures = patched.runtime.renderer.textures as unknown as {
      createSurface: () => unknown;
    };
    const surface = recordingContext();
    textures.createSurface = () => ({ canvas: { width: 0, height: 0 }, ctx: surface.ctx });
    // Every star of the fixed random source lies at the window's centre.
    patched.moveTo(200, 150);
    patched.frames(3);
    const images = patched.rec.named("drawImage");
    expect(images[0].args.slice(1)).toEqual([0, 0, 400, 300]);
    const clears = patched.rec.named("clearRect");
    expect(clears[0].args).toEqual([0, 0, 800, 600]);
    // The last frame's patch: only within what it cleared, at the texture's
    // scale, and over the stars.
    const last = clears[clears.length - 1];
    const [x, y, w, h] = last.args as number[];
    const patch = images.filter(
      (c) => patched.rec.calls.indexOf(c) > patched.rec.calls.indexOf(last),
    );
    expect(patch.length).toBeGreaterThan(0);
    for (const c of patch) {
      const [sx, sy, sw, sh, dx, dy, dw, dh] = c.args.slice(1) as number[];
      expect([sx, sy, sw, sh]).toEqual([dx / 2, dy / 2, dw / 2, dh / 2]);
      expect(dx >= x && dy >= y && dx + dw <= x + w && dy + dh <= y + h).toBe(true);
      expect(c.globalAlpha).toBe(0.5);
    }
    const star = patch.some((c) => {
      const [dx, dy, dw, dh] = c.args.slice(5) as number[];
      return dx <= 400 && 400 < dx + dw && dy <= 300 && 300 < dy + dh;
    });
    expect(star).toBe(true);
    // A settings change makes a new layout: whole again.
    patched.runtime.applySettings({ trails: [{ textureOverlay: "starfield" }] });
    patched.frames(1);
    expect(patched.rec.named("clearRect").at(-1)?.args).toEqual([0, 0, 800, 600]);
    void runtime;
  });

  it("grows to everything on a value that is not finite", () => {
    const r = new Region();
    r.addPoint(10, 10, 1);
    const out = { x: 0, y: 0, width: 0, height: 0 };
    expect(r.within(2, 100, 100, out)).toEqual({ x: 14, y: 14, width: 12, height: 12 });
    r.addPoint(NaN, 0, 1);
    expect(r.within(2, 100, 100, out)).toEqual({ x: 0, y: 0, width: 100, height: 100 });
    r.clear();
    r.addPoint(500, 500, 1);
    expect(r.within(1, 100, 100, out)).toBeNull();
  });

  it("reuses the dropped point's record once a trail has its length", () => {
    const trail: TrailPoint[] = [];
    for (let i = 0; i < 3; i++) appendTrailPoint(trail, i, 0, 0, 3);
    const records = new Set(trail);
    for (let i = 3; i < 10; i++) appendTrailPoint(trail, i, 0, 0, 3);
    expect(trail.map((p) => p.x)).toEqual([7, 8, 9]);
    expect(trail.every((p) => records.has(p))).toBe(true);
    appendTrailPoint(trail, 10, 0, 0, 2);
    expect(trail.map((p) => p.x)).toEqual([9, 10]);
  });
});

describe("a frame that throws", { timeout: 30_000 }, () => {
  it("leaves no scale, save or composite mode behind", () => {
    const { runtime, rec, frames, moveTo } = running();
    moveTo(100, 100);
    frames(2);
    rec.failNext("arc");
    expect(() => runtime.renderFrame(1_100)).toThrow("arc failed");
    expect(rec.depth()).toBe(0);
    expect(rec.transform()).toEqual([1, 0, 0, 1, 0, 0]);
    expect(rec.ctx.globalCompositeOperation).toBe("source-over");
    const before = rec.calls.length;
    frames(1);
    const next = rec.calls.slice(before);
    // The next frame clears everything the cut-short one may have left.
    expect(next[0]).toMatchObject({ name: "clearRect", args: [0, 0, 800, 600] });
    // And draws at the device pixel ratio, not at its square.
    const arc = next.find((c) => c.name === "arc");
    expect(arc?.transform.slice(0, 4)).toEqual([2, 0, 0, 2]);
  });

  it.each<[string, Record<string, unknown>, { width: number; height: number }]>([
    ["a window of no area with a texture", { textureOverlay: "vortex" }, { width: 0, height: 0 }],
    [
      "a fade curve below -2/3",
      { trailFadeCurve: -1, renderMode: "shockwave" },
      { width: 400, height: 300 },
    ],
    ["a stiffness of 1e308", { stiffness: 1e308 }, { width: 400, height: 300 }],
  ])("keeps drawing with %s", (_name, trail, size) => {
    const { runtime, rec, frames, moveTo } = running(trail, size);
    moveTo(100, 100);
    frames(20);
    moveTo(150, 120);
    frames(20);
    const s = runtime.states[0];
    expect([s.orbX, s.orbY, s.orbVx, s.orbVy].every(Number.isFinite)).toBe(true);
    expect(rec.depth()).toBe(0);
    for (const c of rec.named("arc")) expect(c.args[2]).toBeGreaterThanOrEqual(0);
  });
});

describe("effects while switched off", { timeout: 30_000 }, () => {
  it("keeps a bounded number of click dots and wells for when the overlay returns", () => {
    const { runtime, frames } = running({ persistOnClick: true, gravityWell: true });
    runtime.applySettings({
      global: { overlayEnabled: false },
      trails: [{ persistOnClick: true, gravityWell: true }],
    });
    frames(200);
    expect(runtime.fade).toBeLessThan(0.01);
    for (let i = 0; i < 5000; i++) runtime.onCursorClick({ x: 10 * (i % 50), y: 20 });
    const effects = runtime.renderer.effects;
    expect(effects.persistDots).toHaveLength(MAX_PERSIST_DOTS);
    expect(effects.gravityWells).toHaveLength(MAX_GRAVITY_WELLS);
    // The newest are kept: the last click (at 490 physical, 245 logical px)
    // made the list's last dots.
    expect(effects.persistDots.at(-1)?.x).toBe(245);
  });
});
