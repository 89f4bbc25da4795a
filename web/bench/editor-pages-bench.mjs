// What the settings page costs on its Global, Presets and Trails sections in
// headless Chromium with a real clock: main-thread task time per second once a
// page has settled (the Presets page after its card previews have stopped), and
// the work of each display frame on the Trails page while its live strip runs.
// Run: cd web && node bench/editor-pages-bench.mjs [seconds]
import { buildSettings, launch, serve } from "../tests/pages/harness.mjs";

const seconds = Number(process.argv[2] ?? 5);
const BUDGET_MS = 1000 / 60;

// Times every display-frame callback; callbacks of one frame share its timestamp.
function timeFrames() {
  const frames = new Map();
  globalThis.__frameWork = frames;
  const request = globalThis.requestAnimationFrame.bind(globalThis);
  globalThis.requestAnimationFrame = (callback) =>
    request((t) => {
      const start = performance.now();
      try {
        callback(t);
      } finally {
        if (globalThis.__timingFrames)
          frames.set(t, (frames.get(t) ?? 0) + performance.now() - start);
      }
    });
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const fmt = (v, w = 8) => v.toFixed(3).padStart(w);

async function taskTime(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  return { task: get("TaskDuration"), script: get("ScriptDuration") };
}

// Main-thread task and script time per second of real time, over `seconds`.
async function idleCost(cdp) {
  const a = await taskTime(cdp);
  await sleep(seconds * 1000);
  const b = await taskTime(cdp);
  return {
    taskMs: ((b.task - a.task) * 1000) / seconds,
    scriptMs: ((b.script - a.script) * 1000) / seconds,
  };
}

async function openSection(page, name) {
  await page.getByRole("button", { name, exact: true }).click();
  // The switch and its fades take under two seconds; previews need one more.
  await sleep(3500);
}

const build = await buildSettings();
const server = await serve(build.dir);
const browser = await launch();
try {
  const context = await browser.newContext({
    viewport: { width: 960, height: 1000 },
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  await page.addInitScript(timeFrames);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(`${server.url}/index.html`);
  await sleep(3000);

  console.log(`settings page at 960x1000, headless Chromium, ${seconds} s per figure`);
  console.log("section    state                          task ms/s  script ms/s");
  const row = (section, state, r) =>
    console.log(
      `${section.padEnd(10)} ${state.padEnd(30)} ${fmt(r.taskMs, 9)} ${fmt(r.scriptMs, 12)}`,
    );

  row("global", "idle", await idleCost(cdp));

  await openSection(page, "Presets");
  const cards = await page.locator(".card canvas").evaluateAll((els) => ({
    total: els.length,
    done: els.filter((c) => c.dataset.frames === "60").length,
  }));
  row("presets", `${cards.done}/${cards.total} cards stopped`, await idleCost(cdp));

  await openSection(page, "Trails");
  await page.evaluate(() => {
    globalThis.__frameWork.clear();
    globalThis.__timingFrames = true;
  });
  const trails = await idleCost(cdp);
  const work = await page.evaluate(() => {
    globalThis.__timingFrames = false;
    return [...globalThis.__frameWork.values()];
  });
  row("trails", "live strip running", trails);

  work.sort((x, y) => x - y);
  const pick = (q) => work[Math.min(work.length - 1, Math.floor(q * work.length))] ?? 0;
  const mean = work.reduce((s, v) => s + v, 0) / Math.max(1, work.length);
  const over = work.filter((v) => v > BUDGET_MS).length;
  console.log(
    `trails page frame work (live strip): ${work.length} frames, mean ${fmt(mean, 0)} ms, p95 ${fmt(pick(0.95), 0)} ms, max ${fmt(work[work.length - 1] ?? 0, 0)} ms, ${over} over the ${BUDGET_MS.toFixed(1)} ms budget`,
  );
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
