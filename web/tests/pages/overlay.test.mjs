// The built overlay page in headless Chromium, with a fake host bridge and
// Playwright's clock: nothing here waits for real display frames.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  buildOverlay,
  ctxCalls,
  dispatch,
  hostLog,
  launch,
  openOverlay,
  paintedPixels,
  serve,
} from "./harness.mjs";

let build;
let server;
let browser;

before(async () => {
  build = await buildOverlay();
  server = await serve(build.dir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.cleanup();
});

function payload(trail = {}, global = {}) {
  return {
    global: { overlayEnabled: true, activeTrailCount: 1, ...global },
    trails: [{ enabled: true, name: "Trail 1", ...trail }],
  };
}

function snapshotHost(settings, extra = {}) {
  return { snapshot: { enabled: true, revision: 1, settings }, ...extra };
}

const invokes = (log, cmd) => log.filter((m) => m.kind === "invoke" && m.cmd === cmd);
const emits = (log, event) => log.filter((m) => m.kind === "emit" && m.event === event);

// Moves the cursor along a straight line in logical pixels, one host tick per
// 16 ms, converting to the physical screen position the host would send.
async function sweep(page, from, to, steps, { offset = { x: 0, y: 0 }, ratio = 1 } = {}) {
  for (let i = 0; i <= steps; i++) {
    const k = steps > 0 ? i / steps : 1;
    const x = from.x + (to.x - from.x) * k;
    const y = from.y + (to.y - from.y) * k;
    await dispatch(page, "cursor-move", { x: offset.x + x * ratio, y: offset.y + y * ratio });
    await page.clock.runFor(16);
  }
}

// Alpha-weighted centre of the painted pixels, in backing-store pixels.
function paintedCentre(page) {
  return page.evaluate(() => {
    const c = document.getElementById("overlay-canvas");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let sx = 0;
    let sy = 0;
    let sw = 0;
    for (let i = 0; i < d.length; i += 4) {
      const a = d[i + 3];
      if (!a) continue;
      const p = i / 4;
      sx += (p % c.width) * a;
      sy += Math.floor(p / c.width) * a;
      sw += a;
    }
    return sw ? { x: sx / sw, y: sy / sw } : null;
  });
}

describe("overlay page", () => {
  it("comes up from the start-up snapshot and sends its heartbeats", async () => {
    const { context, page } = await openOverlay(browser, server.url, {
      host: snapshotHost(payload(), { label: "overlay-1" }),
    });
    await page.clock.runFor(100);
    let log = await hostLog(page);
    assert.equal(invokes(log, "get_overlay_snapshot").length, 1);
    assert.deepEqual(invokes(log, "overlay_renderer_heartbeat")[0].args, { label: "overlay-1" });
    assert.equal(invokes(log, "repair_overlay").length, 0);

    await page.clock.runFor(4000);
    log = await hostLog(page);
    // One after the snapshot, then one every 2 s.
    assert.equal(invokes(log, "overlay_renderer_heartbeat").length, 3);
    assert.equal(await canvasId(page), "overlay-canvas");
    await context.close();
  });

  it("asks for a repair and stays hidden when the snapshot fails", async () => {
    const { context, page, messages } = await openOverlay(browser, server.url, {
      host: { snapshotError: "overlay state lock poisoned" },
    });
    await page.clock.runFor(100);
    await sweep(page, { x: 100, y: 100 }, { x: 200, y: 100 }, 30);
    const log = await hostLog(page);
    assert.equal(invokes(log, "repair_overlay").length, 1);
    assert.ok(messages.some((m) => m.startsWith("[overlay] startup snapshot failed:")));
    assert.equal(await paintedPixels(page), 0);

    // The next settings change brings it up.
    await dispatch(page, "settings-changed", payload());
    await sweep(page, { x: 200, y: 100 }, { x: 250, y: 100 }, 60);
    assert.ok((await paintedPixels(page)) > 100);
    await context.close();
  });

  it("draws trail, particles and orb where the screen-to-canvas mapping puts the cursor", async () => {
    const offset = { x: 1920, y: -200 };
    const { context, page } = await openOverlay(browser, server.url, {
      deviceScaleFactor: 2,
      host: snapshotHost(payload({ renderMode: "lines" }), { position: offset, scaleFactor: 2 }),
    });
    await page.clock.runFor(100);
    assert.deepEqual(await backingSize(page), { width: 800, height: 600 });

    await sweep(page, { x: 60, y: 220 }, { x: 120, y: 220 }, 60, { offset, ratio: 2 });
    const before = await ctxCalls(page);
    await sweep(page, { x: 120, y: 220 }, { x: 120, y: 220 }, 0, { offset, ratio: 2 });
    const afterOne = await ctxCalls(page);
    // One frame: up to 20 particles (one that dies in the frame is not drawn)
    // plus glow and body of the orb, and its speed ring while it still catches
    // up with the cursor, are circles; the trail's segments are strokes.
    const arcs = afterOne.arc - before.arc;
    assert.ok(arcs >= 20 && arcs <= 23, `arcs ${arcs}`);
    assert.ok(afterOne.stroke - before.stroke >= 10, `strokes ${afterOne.stroke - before.stroke}`);

    // Everything painted sits around the cursor at logical (120, 220), that
    // is backing-store (240, 440); the far corner stays clear.
    const centre = await paintedCentre(page);
    assert.ok(centre, "something is painted");
    assert.ok(Math.hypot(centre.x - 240, centre.y - 440) < 2 * 90, JSON.stringify(centre));
    assert.equal(await paintedPixels(page, { x: 500, y: 0, width: 300, height: 200 }), 0);

    // The trail lies behind the orb along the sweep: painted pixels on the
    // line y = 220 well left of the cursor.
    assert.ok(
      (await paintedPixels(page, { x: 2 * 70, y: 2 * 215, width: 2 * 20, height: 20 })) > 0,
    );
    await context.close();
  });

  it("leaves nothing behind where a trail was once it has moved to another monitor", async () => {
    const { context, page } = await openOverlay(browser, server.url, {
      host: snapshotHost(payload({ renderMode: "ribbon", particleCount: 0 })),
    });
    await page.clock.runFor(100);
    await sweep(page, { x: 50, y: 150 }, { x: 350, y: 150 }, 60);
    await sweep(page, { x: 350, y: 150 }, { x: 100, y: 250 }, 30);
    assert.ok((await paintedPixels(page)) > 200);
    // Off to the right, as onto the next monitor: the trail follows it out.
    await sweep(page, { x: 100, y: 250 }, { x: 1500, y: 250 }, 10);
    await page.clock.runFor(3000);
    assert.equal(await paintedPixels(page), 0);
    // Nothing is drawn or cleared while nothing is on this canvas.
    const settled = await ctxCalls(page);
    await page.clock.runFor(500);
    assert.deepEqual(await ctxCalls(page), settled);
    await context.close();
  });

  it("leaves dots and a gravity well at a click", async () => {
    const trail = {
      persistOnClick: true,
      gravityWell: true,
      particleCount: 0,
      colorPrimary: "#00ff00",
    };
    const { context, page } = await openOverlay(browser, server.url, {
      host: snapshotHost(payload(trail)),
    });
    await page.clock.runFor(100);
    await sweep(page, { x: 50, y: 50 }, { x: 60, y: 50 }, 30);
    const box = { x: 260, y: 160, width: 80, height: 80 };
    assert.equal(await paintedPixels(page, box), 0);

    await dispatch(page, "cursor-click", { x: 300, y: 200 });
    await page.clock.runFor(300);
    const colours = await page.evaluate((b) => {
      const c = document.getElementById("overlay-canvas");
      const d = c.getContext("2d").getImageData(b.x, b.y, b.width, b.height).data;
      let green = 0;
      let violet = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (!d[i + 3]) continue;
        if (d[i + 1] > d[i] + 60) green++;
        else if (d[i] > d[i + 1] && d[i + 2] > d[i + 1]) violet++;
      }
      return { green, violet };
    }, box);
    assert.ok(colours.green > 20, `dots ${colours.green}`);
    assert.ok(colours.violet > 20, `well ${colours.violet}`);

    // Dots live at most 1 s and the well 2 s.
    await page.clock.runFor(2000);
    assert.equal(await paintedPixels(page, box), 0);
    await context.close();
  });

  it("fades out when switched off and then does no drawing work at all", async () => {
    const { context, page } = await openOverlay(browser, server.url, {
      host: snapshotHost(payload({ particleCount: 50 })),
    });
    await page.clock.runFor(100);
    await sweep(page, { x: 100, y: 100 }, { x: 200, y: 150 }, 40);
    const lit = await paintedPixels(page);
    assert.ok(lit > 200);

    await dispatch(page, "settings-changed", payload({}, { overlayEnabled: false }));
    await page.clock.runFor(250);
    const fading = await paintedPixels(page);
    assert.ok(fading > 0, "still visible a quarter second later");

    await sweep(page, { x: 200, y: 150 }, { x: 300, y: 200 }, 100);
    assert.equal(await paintedPixels(page), 0);
    const settled = await ctxCalls(page);
    await sweep(page, { x: 300, y: 200 }, { x: 100, y: 100 }, 60);
    await dispatch(page, "cursor-click", { x: 100, y: 100 });
    await page.clock.runFor(1000);
    const later = await ctxCalls(page);
    assert.deepEqual(later, settled);
    await context.close();
  });

  it("does no drawing work while the snapshot says the overlay is off", async () => {
    const host = { snapshot: { enabled: false, revision: 1, settings: payload() } };
    const { context, page } = await openOverlay(browser, server.url, { host });
    await page.clock.runFor(100);
    await sweep(page, { x: 100, y: 100 }, { x: 200, y: 150 }, 60);
    const calls = await ctxCalls(page);
    assert.equal(calls.clearRect ?? 0, 0);
    assert.equal(calls.arc ?? 0, 0);
    assert.equal(await paintedPixels(page), 0);
    await context.close();
  });

  it("reports quality about every half second and statistics every two seconds", async () => {
    const { context, page } = await openOverlay(browser, server.url, {
      host: snapshotHost(payload({}, { performanceMode: "balanced" })),
    });
    await page.clock.runFor(100);
    // Steps of 50, 0 and 50 logical px, and two clicks.
    for (const p of [
      { x: 30, y: 40 },
      { x: 30, y: 40 },
      { x: 60, y: 80 },
    ]) {
      await dispatch(page, "cursor-move", p);
      await page.clock.runFor(16);
    }
    await dispatch(page, "cursor-click", { x: 60, y: 80 });
    await dispatch(page, "cursor-click", { x: 60, y: 80 });
    await page.clock.runFor(4200);

    const log = await hostLog(page);
    const quality = emits(log, "overlay-quality").map((m) => m.payload);
    assert.ok(quality.length >= 7 && quality.length <= 9, `quality reports ${quality.length}`);
    for (const q of quality) {
      assert.ok(Number.isInteger(q.fps) && q.fps >= 55 && q.fps <= 65, JSON.stringify(q));
      assert.equal(q.qualityLevel, 0.7);
    }
    // The page clock is well past 2 s at load, so the first drawn frame reports
    // at once; then one goes out every 2 s.
    const stats = emits(log, "overlay-stats").map((m) => m.payload);
    assert.ok(stats.length >= 2 && stats.length <= 3, JSON.stringify(stats));
    const [prev, last] = stats.slice(-2);
    assert.equal(last.uptime - prev.uptime, 2);
    assert.deepEqual(
      { ...last, uptime: 0 },
      { uptime: 0, distance: 100, clicks: 2, peakSpeed: 50 },
    );
    await context.close();
  });
});

function canvasId(page) {
  return page.evaluate(() => document.querySelector("canvas")?.id);
}

function backingSize(page) {
  return page.evaluate(() => {
    const c = document.getElementById("overlay-canvas");
    return { width: c.width, height: c.height };
  });
}

// The host's picture, kept in the page: a frame port that writes each
// rectangle it is handed into a copy of the canvas, as the host does into
// the window's picture.
function framePortIntoPicture() {
  globalThis.__picture = null;
  // Where the host presents the frames, the page takes its canvas out of the
  // document; the test keeps hold of it.
  const remove = Element.prototype.remove;
  Element.prototype.remove = function () {
    if (this.id === "overlay-canvas") globalThis.__overlayCanvas = this;
    return remove.call(this);
  };
  globalThis.__VELIX_FRAME_PORT__ = (x, y, width, height, pixels) => {
    const c = globalThis.__overlayCanvas;
    let p = globalThis.__picture;
    if (!p || p.width !== c.width || p.height !== c.height) {
      p = globalThis.__picture = { width: c.width, height: c.height, rects: 0, pixels: 0 };
      p.data = new Uint8ClampedArray(c.width * c.height * 4);
    }
    for (let row = 0; row < height; row++) {
      const from = pixels.subarray(row * width * 4, (row + 1) * width * 4);
      p.data.set(from, ((y + row) * p.width + x) * 4);
    }
    p.rects += 1;
    p.pixels += width * height;
    return true;
  };
  // The page presents only where the host says it does.
  globalThis.__VELIX_HOST__.present = () => {
    throw new Error("frames go over the port here");
  };
}

// How many pixels of the host's picture differ from the canvas, and the box
// around them.
function pictureMismatch(page) {
  return page.evaluate(() => {
    const c = globalThis.__overlayCanvas;
    const p = globalThis.__picture;
    if (!p) return { bad: -1 };
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const m = { bad: 0, x0: Infinity, y0: Infinity, x1: -1, y1: -1 };
    for (let i = 0; i < d.length; i += 4) {
      const same =
        d[i] === p.data[i] &&
        d[i + 1] === p.data[i + 1] &&
        d[i + 2] === p.data[i + 2] &&
        d[i + 3] === p.data[i + 3];
      if (same) continue;
      const x = (i / 4) % c.width;
      const y = Math.floor(i / 4 / c.width);
      m.bad += 1;
      m.x0 = Math.min(m.x0, x);
      m.y0 = Math.min(m.y0, y);
      m.x1 = Math.max(m.x1, x);
      m.y1 = Math.max(m.y1, y);
    }
    return m;
  });
}

describe("frames handed to the host", () => {
  // Far jumps on the diagonals and a curve: segments that cross tiles none of
  // their end points touch, and corners.
  const path = [];
  for (let i = 0; i <= 24; i++) {
    const a = (i / 24) * 2 * Math.PI;
    path.push({ x: 200 + 120 * Math.cos(a), y: 150 + 90 * Math.sin(2 * a) });
  }
  path.push({ x: 20, y: 20 }, { x: 380, y: 280 }, { x: 380, y: 20 }, { x: 20, y: 280 });
  path.push({ x: 200, y: 150 });

  const modes = ["dots", "lines", "glowing-orbs", "energy-streams", "ribbon", "plasma-bolt"];
  modes.push("shockwave", "fireflies", "spiral");
  const effects = { afterimages: true, trailEcho: true, cometMode: true, particleCount: 12 };
  // An orb that keeps up with the pointer's jumps, with a thin trail: its
  // trail's points lie far apart.
  const snappy = { stiffness: 3000, damping: 30, leashLength: 0, trailWidth: 1 };
  const cases = [
    ...modes.map((mode) => [mode, { renderMode: mode, ...effects, ...snappy }, {}, 1]),
    // Sparks and bursts all over the canvas: more pieces than are handed
    // over one by one, so the frames go as blocks of tiles.
    [
      "particles and bursts scattered wide",
      { particleCount: 200, randomBursts: true, burstFrequency: 1, ...snappy },
      {},
      1,
    ],
    [
      "two trails linked, tether, anchor and clicks, at ratio 1.5",
      { showTether: true, showAnchor: true, nexusMode: true, persistOnClick: true },
      { activeTrailCount: 2 },
      1.5,
    ],
  ];
  for (const [name, trail, global, ratio] of cases) {
    it(`hand over every changed pixel and leave none behind: ${name}`, async () => {
      const settings = payload(trail, global);
      if (global.activeTrailCount === 2) {
        settings.trails.push({ ...settings.trails[0], name: "Trail 2", colorPrimary: "#ff00aa" });
        settings.trails[0].gravityWell = true;
      }
      const { context, page, messages } = await openOverlay(browser, server.url, {
        deviceScaleFactor: ratio,
        host: snapshotHost(settings, { scaleFactor: ratio }),
        init: framePortIntoPicture,
      });
      // Past the page's first fitting to its monitor, which may resize (and
      // so clear) the canvas between two frames.
      await page.clock.runFor(500);
      let frames = 0;
      for (const [i, p] of path.entries()) {
        await dispatch(page, "cursor-move", { x: p.x * ratio, y: p.y * ratio });
        if (i % 7 === 3) await dispatch(page, "cursor-click", { x: p.x * ratio, y: p.y * ratio });
        for (let k = 0; k < 3; k++) {
          await page.clock.runFor(16);
          frames += 1;
          const m = await pictureMismatch(page);
          assert.equal(m.bad, 0, `frame ${frames} at ${JSON.stringify(p)}: ${JSON.stringify(m)}`);
        }
      }
      // Off the canvas, as onto the next monitor: everything fades, and the
      // canvas and the picture end empty.
      await dispatch(page, "cursor-move", { x: 3000, y: 150 * ratio });
      await page.clock.runFor(4000);
      assert.equal(await paintedPixels(page), 0);
      assert.equal((await pictureMismatch(page)).bad, 0);
      assert.equal(await page.evaluate(() => document.querySelector("canvas")), null);
      assert.ok(!messages.some((m) => m.startsWith("pageerror")), messages.join("\n"));
      await context.close();
    });
  }
});
