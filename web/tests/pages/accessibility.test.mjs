// Every section of the built settings page, and its help dialog, checked by
// axe-core against WCAG 2.1 A and AA in headless Chromium.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { AxeBuilder } from "@axe-core/playwright";
import { buildSettings, launch, openSettings, serve } from "./harness.mjs";

let build;
let server;
let browser;

before(async () => {
  build = await buildSettings();
  server = await serve(build.dir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.cleanup();
});

const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// Four trails in use, so every tab and card is drawn.
const STORAGE = {
  "velix-global": { activeTrailCount: 4, autoDim: true, autoSwapBundles: true },
  "velix-trails": [1, 2, 3, 4].map((n) => ({ name: `Trail ${n}`, enabled: true })),
};

async function violations(page) {
  const result = await new AxeBuilder({ page }).withTags(TAGS).analyze();
  // The rule that a control's name holds the text it shows (WCAG 2.5.3) is
  // still marked experimental in axe-core and runs only when named.
  const named = await new AxeBuilder({ page }).withRules(["label-content-name-mismatch"]).analyze();
  return [...result.violations, ...named.violations].map((v) => ({
    rule: v.id,
    nodes: v.nodes.map((n) => `${n.target.join(" ")}: ${n.failureSummary}`),
  }));
}

// The lowest contrast of an element's text colour against the pixels drawn
// behind it. axe-core leaves text over this window's glass panels and glow
// canvases undecided ("background gradient"), so the backdrop is measured as
// drawn: the text is made transparent, its box photographed, and the text
// colour laid over each pixel.
async function lowestContrast(page, locator) {
  // The box is read where the element comes to rest: entrances run on the
  // real clock, and a box read halfway through one frames its neighbour.
  await locator.scrollIntoViewIfNeeded();
  await page.evaluate(() => {
    for (const a of document.getAnimations()) {
      if (Number.isFinite(a.effect?.getComputedTiming().endTime)) a.finish();
    }
  });
  const colour = await locator.evaluate((el) => {
    const c = getComputedStyle(el).color;
    el.style.setProperty("color", "transparent", "important");
    return c;
  });
  // A photograph counts only if the box held still while it was taken.
  let png;
  for (let tries = 0; !png; tries++) {
    assert.ok(tries < 20, "the text never held still");
    const box = await locator.boundingBox();
    const shot = await page.screenshot({ clip: box, animations: "disabled" });
    const again = await locator.boundingBox();
    if (["x", "y", "width", "height"].every((k) => Math.abs(box[k] - again[k]) < 0.5)) png = shot;
  }
  await locator.evaluate((el) => el.style.removeProperty("color"));
  return page.evaluate(
    async ([data, text]) => {
      const image = await createImageBitmap(
        await (await fetch(`data:image/png;base64,${data}`)).blob(),
      );
      const canvas = new OffscreenCanvas(image.width, image.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(image, 0, 0);
      const px = ctx.getImageData(0, 0, image.width, image.height).data;
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      const lin = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      const lum = (R, G, B) => 0.2126 * lin(R) + 0.7152 * lin(G) + 0.0722 * lin(B);
      let lowest = Infinity;
      for (let i = 0; i < px.length; i += 4) {
        const over = (t, u) => t * a + u * (1 - a);
        const lf = lum(over(r, px[i]), over(g, px[i + 1]), over(b, px[i + 2]));
        const lb = lum(px[i], px[i + 1], px[i + 2]);
        const ratio = (Math.max(lf, lb) + 0.05) / (Math.min(lf, lb) + 0.05);
        lowest = Math.min(lowest, ratio);
      }
      return lowest;
    },
    [png.toString("base64"), colour],
  );
}

describe("accessibility", () => {
  it("keeps the switch descriptions and the health score readable", async () => {
    const { context, page } = await openSettings(browser, server.url, {
      storage: STORAGE,
      viewport: { width: 960, height: 1000 },
    });
    await page.getByRole("navigation", { name: "Sections" }).waitFor();
    await page.clock.runFor(3000);
    const texts = [
      ...(await page.locator(".switch-row .description").all()),
      page.locator(".status-bar .score"),
    ];
    assert.ok(texts.length >= 3);
    const low = [];
    for (const text of texts) {
      const ratio = await lowestContrast(page, text);
      if (ratio < 4.5) low.push(`${await text.textContent()}: ${ratio.toFixed(2)} : 1`);
    }
    assert.deepEqual(low, []);
    await context.close();
  });

  for (const section of ["Global", "Presets", "Trails", "Advanced"]) {
    it(`finds nothing on ${section}`, async () => {
      const { context, page } = await openSettings(browser, server.url, {
        storage: STORAGE,
        viewport: { width: 960, height: 1000 },
      });
      await page.getByRole("navigation", { name: "Sections" }).waitFor();
      await page
        .getByRole("navigation", { name: "Sections" })
        .getByRole("button", { name: section, exact: true })
        .click();
      // The switch and the entrance run out; axe reads the settled page on a
      // running clock.
      await page.clock.runFor(3000);
      await page.clock.resume();
      const found = await violations(page);
      assert.deepEqual(found, [], JSON.stringify(found, null, 2));
      if (section === "Global") {
        await page.getByRole("button", { name: "Keyboard shortcuts" }).click();
        await page.getByRole("dialog", { name: "Keyboard Shortcuts" }).waitFor();
        const inDialog = await violations(page);
        assert.deepEqual(inDialog, [], JSON.stringify(inDialog, null, 2));
      }
      await context.close();
    });
  }
});
