// The settings window's glows painted on canvases against the CSS gradients
// they stand for, in headless Chromium: the same picture within dithering.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openFixture } from "./harness.mjs";

let fixture;
let page;

before(async () => {
  fixture = await openFixture("backdrop-compare", "__backdropDifference", {
    viewport: { width: 700, height: 900 },
  });
  page = fixture.page;
});

after(() => fixture?.close());

describe("backdrop canvases", () => {
  for (const name of ["base", "nebula-a", "nebula-b"]) {
    for (const [w, h] of [
      [640, 400],
      [300, 420],
    ]) {
      it(`paint ${name} at ${w} x ${h} as its CSS does`, async () => {
        await page.evaluate(
          ([n, width, height]) => globalThis.__backdropShow(n, width, height),
          [name, w, h],
        );
        const css = (await page.locator("#css").screenshot()).toString("base64");
        const canvas = (await page.locator("#canvas").screenshot()).toString("base64");
        const d = await page.evaluate(
          ([a, b]) => globalThis.__backdropDifference(a, b),
          [css, canvas],
        );
        assert.ok(d.same && d.light > 2, `the pictures show something: ${JSON.stringify(d)}`);
        // Dithering and rounding where glows overlap move a channel by a few
        // levels; a glow of the wrong size or shape, by many over wide areas.
        assert.ok(d.max <= 5, `largest difference: ${JSON.stringify(d)}`);
        assert.ok(d.mean < 0.4, `mean difference: ${JSON.stringify(d)}`);
      });
    }
  }
});
