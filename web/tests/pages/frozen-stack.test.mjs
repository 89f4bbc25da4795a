// A trail's frozen copies (afterimages, echoes) stroked one by one against the
// same copies drawn as one stack, in headless Chromium: the stack shares the strokes of the
// stretches the copies have in common and must give the same picture.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { buildPages, launch, serve } from "./harness.mjs";

let build;
let server;
let browser;
let page;

before(async () => {
  build = await buildPages({ "frozen-compare": "tests/pages/fixtures/frozen-compare.html" });
  server = await serve(build.dir);
  browser = await launch();
  page = await browser.newPage();
  await page.goto(`${server.url}/tests/pages/fixtures/frozen-compare.html`);
  await page.waitForFunction(() => globalThis.__frozenCompare !== undefined);
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.cleanup();
});

// `blurred`: the largest difference of alpha, over 0..255, after averaging
// each picture over 3 x 3 pixels. Each case is met with room to spare; a cap
// left out, or a piece a point off, misses it by far. Where the path crosses
// or doubles back on itself across two pieces, the overlap is lit twice where
// a copy stroked alone lights it once: the echoes' loop crosses itself once,
// and the zigzag turns back on itself every twelve points.
// prettier-ignore
const CASES = [
  { name: "twenty copies a frame apart", path: "loop", count: 20, length: 256, every: 1, width: 4, scale: 1, blurred: 8 },
  { name: "on a doubled backing store", path: "loop", count: 20, length: 256, every: 1, width: 4, scale: 2, blurred: 8 },
  { name: "a thin line", path: "loop", count: 20, length: 128, every: 1, width: 1, scale: 1, blurred: 14 },
  { name: "copies three frames apart", path: "loop", count: 6, length: 200, every: 3, width: 6, scale: 1, blurred: 8 },
  { name: "a trail still growing", path: "loop", count: 12, length: 80, every: 2, growing: true, width: 3, scale: 1, blurred: 10 },
  { name: "three echoes half a second apart", path: "loop", count: 3, length: 256, every: 30, width: 1.5, scale: 1, alpha: 0.25, blurred: 40 },
  { name: "a trail coming to rest", path: "halt", count: 20, length: 128, every: 1, width: 4, scale: 1, blurred: 8 },
  { name: "a trail that turns back on itself", path: "zigzag", count: 20, length: 150, every: 1, width: 5, scale: 1, blurred: 36 },
];

describe("frozen copies as a stack", () => {
  for (const c of CASES) {
    it(`draws ${c.name} as single strokes do`, async () => {
      const d = await page.evaluate((k) => globalThis.__frozenCompare({ alpha: 0.15, ...k }), c);
      const what = JSON.stringify(d);
      assert.ok(d.painted > 400, `the copies paint: ${what}`);
      // As much light in all: twenty faint strokes each round their light
      // on their own, which the one stroke of their sum does not.
      assert.ok(Math.abs(d.energy - 1) < 0.04, `light: ${what}`);
      assert.ok(d.maxBlurred <= c.blurred, `largest difference over 3 x 3 px: ${what}`);
    });
  }

  it("strokes far less than one copy at a time when the copies share their path", async () => {
    const d = await page.evaluate((k) => globalThis.__frozenCompare(k), {
      path: "loop",
      count: 20,
      length: 256,
      every: 1,
      width: 4,
      scale: 1,
      alpha: 0.15,
    });
    assert.equal(d.copies, 20);
    // The long stretch all share (thrice: its alphas add up past 2), a short
    // piece or two where each copy begins or ends, and a fill for each end.
    assert.ok(d.calls <= 100, `calls: ${d.calls}`);
  });
});
