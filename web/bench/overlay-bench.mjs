// The overlay page's own work per frame (simulation and draw calls, not
// presentation) at 1920 × 1080 in headless Chromium, through the page's bench
// hook. The cases are shared with webkit-bench.py (cases.json): the default
// trail, and the heaviest load the settings allow (four trails in the gradient
// modes, 200 particles, 128 points, scale 2, every effect, clicks, a texture and
// a hue shift). Run: cd web && node bench/overlay-bench.mjs [frames]
import { readFile } from "node:fs/promises";
import { buildOverlay, launch, serve } from "../tests/pages/harness.mjs";

const frames = Number(process.argv[2] ?? 600);
const cases = JSON.parse(await readFile(new URL("./cases.json", import.meta.url), "utf8"));

const fmt = (v) => v.toFixed(3).padStart(8);

const build = await buildOverlay();
const server = await serve(build.dir);
const browser = await launch();
try {
  // The page as in a plain browser: no fake host and none of the page tests'
  // call counters, which would add their own cost to every draw call.
  const context = await browser.newContext({
    viewport: { width: 1920, height: 1080 },
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  await page.goto(`${server.url}/overlay.html`);
  await page.waitForFunction(() => globalThis.__velixBench !== undefined);
  // One unmeasured pass over every case first, so the engine has compiled and
  // warmed up every path and the order of the cases does not change the figures.
  for (const c of cases) {
    for (const flush of [false, true]) {
      await page.evaluate((opts) => globalThis.__velixBench.run(opts), {
        payload: c.payload,
        frames: 120,
        warmupFrames: 0,
        clickEveryMs: c.clickEveryMs,
        flush,
      });
    }
  }
  console.log(`overlay page work per frame, headless Chromium, ${frames} frames at 1920x1080, ms`);
  console.log(
    "engine     case            raster     mean      p95      p99      max   rects  kpixels",
  );
  for (const c of cases) {
    for (const flush of [false, true]) {
      const r = await page.evaluate((opts) => globalThis.__velixBench.run(opts), {
        payload: c.payload,
        frames,
        clickEveryMs: c.clickEveryMs,
        flush,
      });
      console.log(
        `${"chromium".padEnd(10)} ${c.name.padEnd(15)} ${flush ? "yes" : "no "}   ${fmt(r.meanMs)} ${fmt(r.p95Ms)} ${fmt(r.p99Ms)} ${fmt(r.maxMs)} ${r.rectsPerFrame.toFixed(1).padStart(7)} ${(r.pixelsPerFrame / 1000).toFixed(0).padStart(8)}`,
      );
    }
  }
  console.log(
    "raster no: draw calls only (each frame is rasterised after the measured time, as presenting it would); raster yes: the rasterisation is inside the measured time; rects, kpixels: what a frame changed, which the host is handed when it presents",
  );
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
