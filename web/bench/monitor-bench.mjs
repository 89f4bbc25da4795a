// The smoothness monitor's cost per frame of the settings window, in headless
// Chromium (see monitor-bench.ts). Run: cd web && node bench/monitor-bench.mjs [frames]
import { buildPages, launch, serve } from "../tests/pages/harness.mjs";

const frames = Number(process.argv[2] ?? 3000);
const fmt = (v) => v.toFixed(4).padStart(9);

const build = await buildPages({ "monitor-bench": "bench/monitor-bench.html" });
const server = await serve(build.dir);
const browser = await launch();
try {
  const context = await browser.newContext({
    viewport: { width: 960, height: 720 },
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  await page.goto(`${server.url}/bench/monitor-bench.html`);
  await page.waitForFunction(() => globalThis.__monitorBench !== undefined);
  console.log(
    `smoothness monitor work per frame, headless Chromium, ${frames} frames at 60 Hz, ms`,
  );
  console.log("case                                   mean    median  worst second");
  const cases = [
    ["engine only, surface 0 px (as laid out)", { surfaceHeight: 0, displays: false }],
    ["engine + displays, surface 0 px", { surfaceHeight: 0, displays: true }],
    ["engine + displays, surface 240 px", { surfaceHeight: 240, displays: true }],
  ];
  for (const [name, opts] of cases) {
    const r = await page.evaluate((o) => globalThis.__monitorBench.run(o), { ...opts, frames });
    console.log(`${name.padEnd(36)} ${fmt(r.meanMs)} ${fmt(r.medianMs)} ${fmt(r.maxMs)}`);
  }
  console.log(
    "per frame, averaged over one-second blocks of 60 frames; a 60 Hz frame is 16.7 ms; the five scorings a second also update the store and redraw the status bar and the open drawer",
  );
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
