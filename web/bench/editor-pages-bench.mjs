// The settings previews and pages in headless Chromium.
// 1. The previews' own work per display frame (drawing and simulation, with
//    one pixel read back so rasterising counts; not presentation): the live
//    strip in each render mode, and a frame of every card of a page at once.
// 2. The whole settings page with a real clock: main-thread task time per
//    second on Global, on Presets once every card preview has stopped, and on
//    Trails while the live strip runs.
// Run: cd web && node bench/editor-pages-bench.mjs [seconds] [frames]
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { buildSettings, launch, serve } from "../tests/pages/harness.mjs";

const seconds = Number(process.argv[2] ?? 5);
const frames = Number(process.argv[3] ?? 600);
const BUDGET_MS = 1000 / 60;
const webRoot = resolve(fileURLToPath(new URL("..", import.meta.url)));

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const fmt = (v, w = 8) => v.toFixed(3).padStart(w);

async function buildBenchPage() {
  const { build } = await import("vite");
  const dir = await mkdtemp(join(tmpdir(), "velix-preview-bench-"));
  await build({
    configFile: false,
    root: webRoot,
    base: "/",
    logLevel: "error",
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: "es2022",
      reportCompressedSize: false,
      rollupOptions: { input: { bench: join(webRoot, "bench/preview-bench.html") } },
    },
  });
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

async function previewWork(browser) {
  const build = await buildBenchPage();
  const server = await serve(build.dir);
  try {
    const context = await browser.newContext({ deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(`${server.url}/bench/preview-bench.html`);
    await page.waitForFunction(() => window.__previewBench !== undefined);
    console.log(`live strip work per frame, 900x110, ${frames} frames, ms`);
    console.log("case                      mean      p95      max");
    for (const r of await page.evaluate((n) => window.__previewBench.live(n), frames)) {
      console.log(`${r.name.padEnd(22)} ${fmt(r.mean)} ${fmt(r.p95)} ${fmt(r.max)}`);
    }
    console.log("every card of a page drawing one frame, over the 60 frames of their run, ms");
    console.log("page                    cards     mean      p95      max");
    for (const r of await page.evaluate(() => window.__previewBench.cards())) {
      console.log(
        `${r.name.padEnd(22)} ${String(r.count).padStart(6)} ${fmt(r.mean)} ${fmt(r.p95)} ${fmt(r.max)}`,
      );
    }
    console.log(`frame budget ${BUDGET_MS.toFixed(1)} ms`);
    await context.close();
  } finally {
    await server.close();
    await build.cleanup();
  }
}

async function taskTime(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  return { task: get("TaskDuration"), script: get("ScriptDuration") };
}

async function pageCost(cdp) {
  const a = await taskTime(cdp);
  await sleep(seconds * 1000);
  const b = await taskTime(cdp);
  return {
    taskMs: ((b.task - a.task) * 1000) / seconds,
    scriptMs: ((b.script - a.script) * 1000) / seconds,
  };
}

// Waits, up to two minutes, until every preview canvas on screen has drawn
// its 60 frames; returns how many did of how many.
async function cardsStopped(page) {
  const count = () =>
    page.locator("canvas.preset-preview").evaluateAll((els) => ({
      total: els.length,
      done: els.filter((c) => c.dataset.frames === "60").length,
    }));
  for (let i = 0; i < 240; i++) {
    const c = await count();
    if (c.total > 0 && c.done === c.total) return c;
    await sleep(500);
  }
  return count();
}

async function wholePage(browser) {
  const build = await buildSettings();
  const server = await serve(build.dir);
  try {
    const context = await browser.newContext({
      viewport: { width: 960, height: 1000 },
      deviceScaleFactor: 1,
    });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.goto(`${server.url}/index.html`);
    await sleep(3000);
    const open = async (name) => {
      await page.getByRole("button", { name, exact: true }).click();
      await sleep(3000);
    };
    console.log(`settings page at 960x1000, real clock, ${seconds} s per figure`);
    console.log("section    state                          task ms/s  script ms/s");
    const row = (section, state, r) =>
      console.log(
        `${section.padEnd(10)} ${state.padEnd(30)} ${fmt(r.taskMs, 9)} ${fmt(r.scriptMs, 12)}`,
      );
    row("global", "idle", await pageCost(cdp));
    await open("Presets");
    const cards = await cardsStopped(page);
    row("presets", `${cards.done}/${cards.total} card previews stopped`, await pageCost(cdp));
    await open("Trails");
    await cardsStopped(page);
    row("trails", "live strip running", await pageCost(cdp));
    await context.close();
  } finally {
    await server.close();
    await build.cleanup();
  }
}

const browser = await launch();
try {
  await previewWork(browser);
  await wholePage(browser);
} finally {
  await browser.close();
}
