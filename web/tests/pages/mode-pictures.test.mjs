// Every render mode drawn on every surface that shows trails, in headless
// Chromium, against the pictures stored beside this file. A change to the
// drawing code that should not change what a person sees must leave them
// alone; VELIX_UPDATE_PICTURES=1 writes the pictures afresh when a change is
// meant to.
import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { openFixture } from "./harness.mjs";

const SURFACES = ["overlay", "live", "card"];
const STORE = fileURLToPath(new URL("./mode-pictures/", import.meta.url));
const UPDATE = process.env.VELIX_UPDATE_PICTURES === "1";

let fixture;
let page;
let modes;
let variants;

before(async () => {
  fixture = await openFixture("mode-pictures", "__modePictures");
  page = fixture.page;
  ({ modes, variants } = await page.evaluate(() => ({
    modes: globalThis.__modePictures.modes,
    variants: globalThis.__modePictures.variants,
  })));
  if (UPDATE) await mkdir(STORE, { recursive: true });
});

after(() => fixture?.close());

async function stored(name) {
  const png = await readFile(`${STORE}${name}.png`);
  return `data:image/png;base64,${png.toString("base64")}`;
}

describe("render mode pictures", () => {
  for (const surface of SURFACES) {
    it(`${surface}: every mode in every variant draws its stored picture`, async () => {
      const wrong = [];
      for (const mode of modes) {
        for (const variant of variants) {
          const name = `${surface}-${mode}-${variant}`;
          const url = await page.evaluate(
            (args) => globalThis.__modePictures.picture(...args),
            [surface, mode, variant],
          );
          assert.ok(url.startsWith("data:image/png"), `${name} throws: ${url}`);
          if (surface !== "live") {
            const n = await page.evaluate((u) => globalThis.__modePictures.painted(u), url);
            assert.ok(n > 200, `${name} paints only ${n} px`);
          }
          if (UPDATE) {
            await writeFile(`${STORE}${name}.png`, Buffer.from(url.split(",")[1], "base64"));
            continue;
          }
          const d = await page.evaluate(
            (args) => globalThis.__modePictures.difference(...args),
            [url, await stored(name)],
          );
          // A step of up to 3 is rounding: of a colour text's alpha against a
          // global alpha, or of the PNG round trip.
          if (d.max > 3) wrong.push(`${name}: ${d.pixels} px differ, by up to ${d.max}`);
        }
      }
      assert.deepEqual(wrong, []);
    });
  }

  // The strip repaints only where its trail was or is; the canvas must hold
  // the same bytes as one drawn whole every frame, at a fractional device
  // pixel ratio too, through an edit of the trail.
  it("live: a frame that repaints only what changed leaves the picture of a whole repaint", async () => {
    const wrong = [];
    let repainted = 0;
    let runs = 0;
    for (const mode of modes) {
      for (const [variant, ratio] of [
        ["moving", 1],
        ["steep", 1.5],
        ["inverted", 1],
      ]) {
        const r = await page.evaluate(
          (args) => globalThis.__modePictures.liveFrames(...args),
          [mode, variant, ratio, 120],
        );
        if (r.differing.length) wrong.push(`${mode} ${variant} x${ratio}: frames ${r.differing}`);
        repainted += r.repainted;
        runs++;
      }
    }
    assert.deepEqual(wrong, []);
    assert.ok(repainted / runs < 0.5, `repaints ${((100 * repainted) / runs).toFixed(0)} %`);
  });
});
