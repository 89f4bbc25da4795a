// The trail glows copied from sprites against the same glows filled as
// gradients, in headless Chromium: the two pictures differ by no more than
// placing each glow at whole pixels and sizing it in half pixels can make.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openFixture } from "./harness.mjs";

let fixture;
let page;

before(async () => {
  fixture = await openFixture("glow-compare", "__glowCompare");
  page = fixture.page;
});

after(() => fixture?.close());

describe("glow sprites", () => {
  for (const mode of ["glowing-orbs", "shockwave", "fireflies", "spiral"]) {
    for (const scale of [1, 2]) {
      it(`draw ${mode} at scale ${scale} as the gradients do`, async () => {
        const d = await page.evaluate(([m, s]) => globalThis.__glowCompare(m, s), [mode, scale]);
        assert.ok(d.painted > 1000, `the trail paints: ${d.painted} px`);
        // As much light in all, within a few per cent.
        assert.ok(Math.abs(d.energy - 1) < 0.05, `light: ${JSON.stringify(d)}`);
        // Half a pixel's shift of a bright core changes a pixel by a tenth at
        // most; a glow a pixel off, or of another size, by far more.
        assert.ok(d.max < 32, `largest pixel difference: ${JSON.stringify(d)}`);
        assert.ok(d.maxBlurred < 20, `largest difference over 3 x 3 px: ${JSON.stringify(d)}`);
      });
    }
  }
});
