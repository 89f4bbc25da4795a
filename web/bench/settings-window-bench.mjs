// The settings window's page in headless Chromium at 960 × 1000 on a real
// clock, with its decoration moving (no reduced motion):
// 1. display frames per second on each section, with the decoration moving
//    (just after entering) and at rest (untouched for longer than its idle time);
// 2. how long after the click on Trails every card preview on screen has
//    stopped;
// 3. from a key press on a slider, on Global and on Trails, to the settings
//    reaching `broadcast_settings`.
// Run: cd web && node bench/settings-window-bench.mjs [seconds] [presses]
import { buildSettings, launch, openPage, serve } from "../tests/pages/harness.mjs";

// The card previews' run and gate (settings/preview/card.ts).
const CARD_FRAMES = 60;
const CARDS_AT_ONCE = 8;

const seconds = Number(process.argv[2] ?? 3);
const presses = Number(process.argv[3] ?? 20);
const REST_MS = 12_000;

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Stamps every host request with the page's time, and every key press.
function stampRequests() {
  const stamp = () => {
    const host = globalThis.__VELIX_HOST__;
    if (!host || host.__stamped) return;
    const request = host.request.bind(host);
    host.request = (text) => {
      const msg = JSON.parse(text);
      if (msg.cmd === "broadcast_settings") globalThis.__sends.push(performance.now());
      return request(text);
    };
    host.__stamped = true;
  };
  globalThis.__sends = [];
  globalThis.__keys = [];
  addEventListener("keydown", (e) => globalThis.__keys.push(e.timeStamp), true);
  stamp();
  queueMicrotask(stamp);
}

function framesPerSecond(page, ms) {
  return page.evaluate(
    (span) =>
      new Promise((ok) => {
        let n = 0;
        const start = performance.now();
        const step = (t) => {
          if (t - start >= span) return ok((1000 * n) / (t - start));
          n++;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    ms,
  );
}

const section = (page, name) =>
  page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name, exact: true });

async function cardsStopped(page, since) {
  for (;;) {
    const state = await page.evaluate(() => {
      const shown = [...document.querySelectorAll(".preset canvas.preset-preview")].filter(
        (c) => c.getBoundingClientRect().top < innerHeight,
      );
      return { shown: shown.length, done: shown.filter((c) => c.dataset.frames === "60").length };
    });
    if (state.shown > 0 && state.done === state.shown) return { ...state, ms: Date.now() - since };
    if (Date.now() - since > 30_000) return { ...state, ms: NaN };
    await sleep(20);
  }
}

// Presses arrow keys on the slider `label` and returns, for each press, the
// time from the key event to the send that followed it.
async function sliderToSend(page, label) {
  const slider = page.getByRole("slider", { name: label });
  await slider.focus();
  const delays = [];
  for (let i = 0; i < presses; i++) {
    const [keys, sends] = await page.evaluate(() => [
      globalThis.__keys.length,
      globalThis.__sends.length,
    ]);
    await page.keyboard.press(i % 2 ? "ArrowRight" : "ArrowLeft");
    for (let j = 0; j < 200; j++) {
      const n = await page.evaluate(() => globalThis.__sends.length);
      if (n > sends) break;
      await sleep(5);
    }
    const d = await page.evaluate(
      ([k, s]) => globalThis.__sends[s] - globalThis.__keys[k],
      [keys, sends],
    );
    if (Number.isFinite(d)) delays.push(d);
    await sleep(300);
  }
  return delays;
}

const build = await buildSettings();
const server = await serve(build.dir);
const browser = await launch();
try {
  const { context, page } = await openPage(browser, server.url, "index.html", {
    viewport: { width: 960, height: 1000 },
    clock: false,
    host: { label: "main" },
  });
  await page.addInitScript(stampRequests);
  await page.reload();
  await section(page, "Global").waitFor();
  await sleep(3000);

  console.log(`frames per second at 960x1000, over ${seconds} s`);
  console.log("section    moving   at rest");
  let trailsStop = null;
  for (const name of ["Global", "Presets", "Trails", "Advanced"]) {
    if (name !== "Global") {
      const clicked = Date.now();
      await section(page, name).click();
      if (name === "Trails") trailsStop = await cardsStopped(page, clicked);
    }
    // The section's entrance is over after 1.8 s; the decoration still moves
    // (the click was input).
    await sleep(2000);
    const moving = await framesPerSecond(page, seconds * 1000);
    await page.mouse.move(0, 0);
    await page.evaluate(() =>
      document.dispatchEvent(
        new PointerEvent("pointerout", { bubbles: true, relatedTarget: null }),
      ),
    );
    await sleep(REST_MS);
    const still = await framesPerSecond(page, seconds * 1000);
    console.log(
      `${name.padEnd(10)} ${moving.toFixed(1).padStart(6)} ${still.toFixed(1).padStart(9)}`,
    );
  }
  console.log(
    `card previews on Trails: ${trailsStop.done} of ${trailsStop.shown} on screen stopped ` +
      `${Number.isNaN(trailsStop.ms) ? "not within 30 s" : `${trailsStop.ms} ms after the click`}`,
  );
  // Each card runs 60 frames in one go and at most CARDS_AT_ONCE draw in a
  // frame, so the cards on screen need this many display frames at the least.
  const rounds = Math.ceil(trailsStop.shown / CARDS_AT_ONCE);
  console.log(
    `  at least ${rounds} rounds of ${CARD_FRAMES} frames (${CARDS_AT_ONCE} cards at once): ` +
      `${rounds * CARD_FRAMES} frames, ${((rounds * CARD_FRAMES) / 60).toFixed(1)} s at 60 Hz`,
  );

  // A slider on Global, and one on Trails, where the live strip runs.
  for (const [name, label] of [
    ["Global", "Master Opacity"],
    ["Trails", "Leash Length"],
  ]) {
    await section(page, name).click();
    await sleep(3000);
    const delays = await sliderToSend(page, label);
    delays.sort((a, b) => a - b);
    const mean = delays.reduce((a, b) => a + b, 0) / delays.length;
    console.log(
      `slider key press to broadcast_settings on ${name} ("${label}"), ${delays.length} presses: ` +
        `mean ${mean.toFixed(1)} ms, median ${delays[delays.length >> 1].toFixed(1)} ms, ` +
        `max ${delays.at(-1).toFixed(1)} ms (the send window is 80 ms)`,
    );
  }
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
