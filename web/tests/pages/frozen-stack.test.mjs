// A trail's frozen copies (afterimages, echoes) stroked one by one against the
// same copies drawn as one stack, in headless Chromium: the stack shares the strokes of the
// stretches the copies have in common and must give the same picture.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openFixture } from "./harness.mjs";
import { CASES } from "./fixtures/frozen-cases.mjs";

let fixture;
let page;

before(async () => {
  fixture = await openFixture("frozen-compare", "__frozenCompare");
  page = fixture.page;
});

after(() => fixture?.close());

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
