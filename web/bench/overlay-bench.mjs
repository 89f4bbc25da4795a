// The overlay page's own work per frame (simulation and draw calls, not
// presentation) at 1920 × 1080 in headless Chromium, through the page's bench
// hook. Run: cd web && node bench/overlay-bench.mjs [frames]
import { buildOverlay, launch, openOverlay, serve } from "../tests/pages/harness.mjs";

const frames = Number(process.argv[2] ?? 600);

const GRADIENT_MODES = ["glowing-orbs", "shockwave", "fireflies", "spiral"];

const heaviest = {
  global: {
    overlayEnabled: true,
    activeTrailCount: 4,
    masterScale: 2,
    globalHueShift: 90,
    performanceMode: "quality",
    autoDim: true,
  },
  trails: GRADIENT_MODES.map((renderMode, slot) => ({
    enabled: true,
    name: `Trail ${slot + 1}`,
    renderMode,
    particleCount: 200,
    trailLength: 128,
    colorMode: slot % 2 ? "rainbow" : "pulse",
    textureOverlay: "constellation",
    mouseVelocityInfluence: true,
    randomBursts: true,
    burstFrequency: 1,
    crossTrailSync: true,
    persistOnClick: true,
    velocityThickness: true,
    nexusMode: true,
    cometMode: true,
    magneticRepulsion: 0.5,
    trailEcho: true,
    trailEchoInterval: 0.5,
    breathing: true,
    gravityWell: true,
    afterimages: true,
    afterimageCount: 20,
    showAnchor: true,
    showTether: true,
  })),
};

const cases = [
  { name: "default trail", payload: { global: {}, trails: [{ enabled: true }] }, clickEveryMs: 0 },
  { name: "heaviest load", payload: heaviest, clickEveryMs: 500 },
];

const fmt = (v) => v.toFixed(3).padStart(8);

const build = await buildOverlay();
const server = await serve(build.dir);
const browser = await launch();
try {
  const { context, page } = await openOverlay(browser, server.url, {
    viewport: { width: 1920, height: 1080 },
    clock: false,
  });
  await page.waitForFunction(() => globalThis.__velixBench !== undefined);
  console.log(`overlay page work per frame, ${frames} frames at 1920x1080, ms`);
  console.log("case                      raster   mean      p95      p99      max");
  for (const c of cases) {
    for (const flush of [false, true]) {
      const r = await page.evaluate((opts) => globalThis.__velixBench.run(opts), {
        payload: c.payload,
        frames,
        clickEveryMs: c.clickEveryMs,
        flush,
      });
      console.log(
        `${c.name.padEnd(24)}  ${flush ? "yes" : "no "}  ${fmt(r.meanMs)} ${fmt(r.p95Ms)} ${fmt(r.p99Ms)} ${fmt(r.maxMs)}`,
      );
    }
  }
  console.log(
    "raster yes: one pixel is read back after each frame, so deferred drawing is rasterised inside the measured time",
  );
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
