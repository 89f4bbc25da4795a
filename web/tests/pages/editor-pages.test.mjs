// The Presets, Trails and Advanced pages of the built settings page in headless
// Chromium, with a fake host and Playwright's clock: previews draw only when
// the test moves the clock, and nothing waits for real display frames.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { buildSettings, ctxCalls, launch, openSettings, serve } from "./harness.mjs";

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

// Four distinguishable slots, two of them in use.
const SEEDED = {
  "velix-trails": [1, 2, 3, 4].map((n) => ({
    name: `Trail ${n}`,
    enabled: n <= 2,
    gravity: 11 * n,
    renderMode: "ribbon",
  })),
  "velix-global": { activeTrailCount: 2 },
};

async function open(storage = SEEDED) {
  return openSettings(browser, server.url, { storage });
}

// Section switches run on timers and transitions: the clock carries them through.
async function openSection(page, name) {
  await page.getByRole("button", { name, exact: true }).click();
  await page.clock.runFor(2500);
}

const storedTrails = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("velix-trails") ?? "null"));
const storedGlobal = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("velix-global") ?? "null"));

function canvasPicture(locator) {
  return locator.evaluate((c) => c.toDataURL());
}

// Pixels of the canvas where red clearly leads green, and how far they spread.
function redSpread(locator) {
  return locator.evaluate((c) => {
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    let minX = Infinity;
    let maxX = -Infinity;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] - d[i + 1] > 60) {
        n++;
        const x = (i / 4) % c.width;
        minX = Math.min(minX, x);
        maxX = Math.max(maxX, x);
      }
    }
    return { n, span: n ? maxX - minX : 0 };
  });
}

describe("presets page", () => {
  it("draws a card preview for 60 frames and then leaves it still", async () => {
    const { context, page, messages } = await open();
    await openSection(page, "Presets");
    // A new filter mounts new cards, whose previews start from frame 0.
    await page.getByRole("button", { name: "3-Trail", exact: true }).click();
    // A few cards draw at a time: follow one that has begun. The observer that
    // starts them answers in real time; the clock moves on until it has.
    const begun = page.locator('.card:not(.random) canvas:not([data-frames="0"])');
    for (let i = 0; i < 200 && (await begun.count()) === 0; i++) await page.clock.runFor(16);
    await page.clock.runFor(16 * 10);
    const card = await begun.first().elementHandle();
    const early = await canvasPicture(card);
    await page.clock.runFor(16 * 15);
    const later = await canvasPicture(card);
    assert.notEqual(later, early, "the card animates while it runs");

    await page.clock.runFor(2000);
    assert.equal(await card.getAttribute("data-frames"), "60");
    const still = await canvasPicture(card);
    const calls = await ctxCalls(page);
    await page.clock.runFor(3000);
    assert.equal(await canvasPicture(card), still);
    assert.deepEqual(await ctxCalls(page), calls, "no canvas work once every card has stopped");
    assert.deepEqual(
      messages.filter((m) => m.startsWith("pageerror")),
      [],
    );
    await context.close();
  });

  it("applies a bundle, highlights it until another card is used, and filters by count", async () => {
    const { context, page } = await open();
    await openSection(page, "Presets");
    const group = page.getByRole("group", { name: "Filter by trail count" });
    assert.equal(
      await group.getByRole("button", { name: "2-Trail" }).getAttribute("aria-pressed"),
      "true",
    );
    const cards = page.getByRole("button", { name: /^Apply .* bundle with 2 trails$/ });
    assert.ok((await cards.count()) >= 2);

    // The hover card lists the bundle's trails by name.
    const first = cards.first();
    await first.hover();
    const firstTrail = (await page.locator(".hover-card .trail-name").first().textContent()).trim();
    await first.click();
    await page.clock.runFor(100);
    const trails = await storedTrails(page);
    assert.equal(trails[0].name, firstTrail);
    assert.deepEqual(
      trails.map((t) => t.enabled),
      [true, true, false, false],
    );
    assert.equal((await storedGlobal(page)).activeTrailCount, 2);
    assert.equal(await page.locator(".card.applied").count(), 1);
    assert.ok(await first.evaluate((el) => el.parentElement.classList.contains("applied")));

    // The random card uses the filter's count, whatever activeTrailCount is,
    // and clears the highlight.
    await group.getByRole("button", { name: "3-Trail" }).click();
    assert.equal(
      await page.getByRole("button", { name: /^Apply .* bundle with [124] trails$/ }).count(),
      0,
    );
    await page.getByRole("button", { name: "Generate random 3-trail bundle" }).click();
    await page.clock.runFor(100);
    assert.equal((await storedGlobal(page)).activeTrailCount, 3);
    assert.ok((await storedTrails(page))[2].name.endsWith(" ✦"));
    assert.equal(await page.locator(".card.applied").count(), 0);
    await context.close();
  });
});

describe("presets page state", () => {
  it("starts afresh when entered again while its old page still fades out", async () => {
    const { context, page } = await open();
    await openSection(page, "Presets");
    const group = page.getByRole("group", { name: "Filter by trail count" });
    await group.getByRole("button", { name: "3-Trail" }).click();
    await page.getByRole("button", { name: "Global", exact: true }).click();
    await page.clock.runFor(200);
    await page.getByRole("button", { name: "Presets", exact: true }).click();
    await page.clock.runFor(2500);
    assert.equal(await group.count(), 1, "one Presets page");
    assert.equal(
      await group.getByRole("button", { name: "2-Trail" }).getAttribute("aria-pressed"),
      "true",
    );
    await context.close();
  });

  it("drops the hover card when the filter changes from the keyboard under a resting pointer", async () => {
    const { context, page } = await open();
    await openSection(page, "Presets");
    const group = page.getByRole("group", { name: "Filter by trail count" });
    // The last card of the 2-trail list lies below every card of the 1-trail one.
    await page
      .getByRole("button", { name: /^Apply .* bundle with 2 trails$/ })
      .last()
      .hover();
    await page.locator(".hover-card").waitFor();
    const one = group.getByRole("button", { name: "1-Trail" });
    await one.focus();
    await page.keyboard.press("Enter");
    assert.equal(await one.getAttribute("aria-pressed"), "true");
    await page.clock.runFor(100);
    assert.equal(await page.locator(".hover-card").count(), 0);
    await context.close();
  });
});

describe("trails page", () => {
  it("applies presets and Randomize All to the selected slot, or to every slot on All", async () => {
    const { context, page } = await open();
    await openSection(page, "Trails");
    const tabs = page.getByRole("tablist", { name: "Trail selection" });
    const labels = (await tabs.getByRole("tab").allTextContents()).map((t) => t.trim());
    assert.deepEqual(labels, ["Trail 1", "Trail 2", "All"]);
    await tabs.getByRole("tab", { name: "Trail 2" }).click();
    await page.clock.runFor(500);

    const minimal = page.getByRole("button", { name: "Minimal", exact: true });
    await minimal.click();
    let trails = await storedTrails(page);
    assert.equal(trails[1].renderMode, "dots");
    assert.equal(trails[1].gravity, 0, "fields the preset leaves out return to their defaults");
    assert.equal(trails[1].name, "Trail 2");
    assert.deepEqual([trails[0].renderMode, trails[0].gravity], ["ribbon", 11]);
    assert.equal(await minimal.getAttribute("aria-pressed"), "true");

    await page.getByRole("button", { name: "Randomize All" }).click();
    trails = await storedTrails(page);
    assert.ok(trails[1].name.endsWith(" ✦"));
    assert.equal(trails[0].name, "Trail 1");

    await tabs.getByRole("tab", { name: "All" }).click();
    await page.clock.runFor(500);
    await page.getByRole("button", { name: "Plasma Arc", exact: true }).click();
    trails = await storedTrails(page);
    assert.deepEqual(
      trails.map((t) => t.renderMode),
      ["plasma-bolt", "plasma-bolt", "plasma-bolt", "plasma-bolt"],
    );
    assert.deepEqual(
      trails.map((t) => t.name),
      ["Trail 1", trails[1].name, "Trail 3", "Trail 4"],
      "a preset on All keeps each slot's name",
    );
    assert.equal(
      await page
        .getByRole("button", { name: "Plasma Arc", exact: true })
        .getAttribute("aria-pressed"),
      "true",
    );
    await context.close();
  });

  it("keeps the live strip running through an edit, in the new colour at once", async () => {
    const { context, page } = await open();
    await openSection(page, "Trails");
    const strip = page.locator("canvas.live-preview");
    await page.clock.runFor(16 * 60);
    const moving = await canvasPicture(strip);
    await page.clock.runFor(16 * 5);
    assert.notEqual(await canvasPicture(strip), moving, "the strip runs");
    assert.equal((await redSpread(strip)).n, 0);

    // Clicks that scroll the strip out of sight would pause it.
    await page.getByRole("button", { name: "Color", exact: true }).dispatchEvent("click");
    await page.clock.runFor(500);
    await page
      .getByRole("group", { name: "Primary" })
      .getByRole("button", { name: "#f43f5e" })
      .dispatchEvent("click");
    const sameCanvas = await strip.elementHandle();
    await page.clock.runFor(16 * 2);
    // A restarted strip would spend its first frame on a baseline and then
    // draw a trail of one point; this one redraws its whole trail in red.
    const red = await redSpread(strip);
    assert.ok(red.n > 50 && red.span > 20, JSON.stringify(red));
    assert.ok(await sameCanvas.evaluate((c) => c.isConnected));
    assert.equal((await storedTrails(page))[0].colorPrimary, "#f43f5e");
    await context.close();
  });

  it("sets three colours from a palette and shows Cycle Speed only while cycling", async () => {
    const { context, page } = await open();
    await openSection(page, "Trails");
    const colour = page.getByRole("button", { name: "Color", exact: true });
    assert.equal(await colour.getAttribute("aria-expanded"), "false");
    await colour.click();
    await page.clock.runFor(500);

    const palette = page.getByRole("button", { name: "Apply Ice Giant palette" });
    const dots = await palette.locator(".dot").evaluateAll((els) =>
      els.map((el) => {
        const [r, g, b] = getComputedStyle(el).backgroundColor.match(/\d+/g).map(Number);
        return "#" + [r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("");
      }),
    );
    await palette.click();
    const [t0] = await storedTrails(page);
    assert.deepEqual(
      [t0.colorPrimary, t0.colorSecondary, t0.colorTertiary],
      [dots[2], dots[1], dots[3]],
    );

    const cycleSpeed = page.getByRole("slider", { name: "Cycle Speed" });
    const cycling = page.getByRole("switch", { name: "Color Cycling" });
    assert.equal(await cycleSpeed.count(), 0);
    await cycling.click();
    assert.equal(await cycleSpeed.count(), 1);
    assert.equal((await storedTrails(page))[0].colorCycling, true);
    await cycling.click();
    assert.equal(await cycleSpeed.count(), 0);

    // A new tab rebuilds the editor with its sections as they start.
    await page.getByRole("tab", { name: "All" }).click();
    await page.clock.runFor(500);
    assert.equal(await colour.getAttribute("aria-expanded"), "false");
    assert.equal(
      await page
        .getByRole("button", { name: "Physics", exact: true })
        .getAttribute("aria-expanded"),
      "true",
    );
    await context.close();
  });

  it("starts the previews a few at a time, each running its 60 frames", async () => {
    const { context, page } = await openSettings(browser, server.url, {
      storage: SEEDED,
      viewport: { width: 960, height: 1000 },
    });
    await page.getByRole("button", { name: "Trails", exact: true }).click();
    const previews = page.locator(".preset canvas");
    const frames = () => previews.evaluateAll((els) => els.map((c) => Number(c.dataset.frames)));
    let last = await frames();
    let most = 0;
    let done = 0;
    // Display frames come every 16 ms of the page's clock.
    for (let i = 0; i < 800 && done < last.length; i++) {
      await page.clock.runFor(16);
      const now = await frames();
      const drawing = now.filter((f, j) => f !== last[j]);
      most = Math.max(most, drawing.length);
      for (const f of now) assert.ok(f <= 60, `at most 60 frames: ${f}`);
      done = now.filter((f) => f === 60).length;
      last = now;
    }
    assert.ok(most > 1 && most <= 8, `at most 8 draw in one frame: ${most}`);
    const shown = await previews.evaluateAll(
      (els) => els.filter((c) => c.getBoundingClientRect().top < innerHeight).length,
    );
    assert.ok(done >= shown, `${done} of ${shown} on screen done`);
    await context.close();
  });

  it("turns the Reset All label red on hover and fades a closing section", async () => {
    const { context, page } = await open();
    await openSection(page, "Trails");
    const reset = page.getByRole("button", { name: "Reset All Trails" });
    const label = reset.locator(".reset");
    const colour = () => label.evaluate((el) => getComputedStyle(el).color);
    assert.equal(await colour(), "rgb(204, 85, 0)");
    await reset.hover();
    // Colours change through a transition, on the document's timeline rather
    // than the page's clock: poll until it has run.
    let seen = await colour();
    for (let i = 0; i < 200 && seen !== "rgb(248, 113, 113)"; i++) {
      await new Promise((ok) => setTimeout(ok, 25));
      seen = await colour();
    }
    assert.equal(seen, "rgb(248, 113, 113)");

    // Svelte starts a transition's animation once a placeholder animation has
    // finished on the document's timeline: record the animations the body gets.
    await page.evaluate(() => {
      const animate = Element.prototype.animate;
      globalThis.__fades = [];
      Element.prototype.animate = function (keyframes, options) {
        if (this.classList.contains("fade")) globalThis.__fades.push(JSON.stringify(keyframes));
        return animate.call(this, keyframes, options);
      };
    });
    await page.getByRole("button", { name: "Physics", exact: true }).click();
    const fades = () =>
      page.evaluate(() => globalThis.__fades.filter((k) => k.includes("opacity")));
    let faded = await fades();
    for (let i = 0; i < 200 && faded.length === 0; i++) {
      await new Promise((ok) => setTimeout(ok, 25));
      faded = await fades();
    }
    const [closing] = faded.map((k) => JSON.parse(k).map((f) => Number(f.opacity)));
    assert.ok(closing, "the body fades as it closes");
    assert.ok(closing[0] > closing.at(-1), `from shown to gone: ${closing}`);
    await context.close();
  });

  it("animates only the previews on screen", async () => {
    const { context, page } = await open();
    await openSection(page, "Trails");
    const previews = page.locator(".preset canvas");
    const frames = await previews.evaluateAll((els) => els.map((c) => c.dataset.frames));
    assert.equal(frames.length, 36);
    assert.equal(frames[0], "60");
    assert.equal(frames[35], "0", "a preview below the fold has not drawn");
    await previews.last().scrollIntoViewIfNeeded();
    // The observer that starts a preview on screen answers in real time, while
    // its frames follow the page's clock: run the clock on until they are drawn.
    let drawn = "0";
    for (let i = 0; i < 100 && drawn !== "60"; i++) {
      await page.clock.runFor(100);
      drawn = await previews.last().getAttribute("data-frames");
    }
    assert.equal(drawn, "60");
    await context.close();
  });

  // Chromium's layer tree, through the DevTools protocol: which layers there
  // are, and how often each has been painted. The page's clock gives the
  // display frames; after each one the test waits for the frame it produced.
  it("repaints only the live strip while it runs", async () => {
    const { context, page } = await openSettings(browser, server.url, {
      storage: SEEDED,
      viewport: { width: 960, height: 1000 },
    });
    await openSection(page, "Trails");
    const strip = page.locator("canvas.live-preview");
    const cdp = await context.newCDPSession(page);
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const { nodeId } = await cdp.send("DOM.querySelector", {
      nodeId: root.nodeId,
      selector: "canvas.live-preview",
    });
    const stripNode = (await cdp.send("DOM.describeNode", { nodeId })).node.backendNodeId;
    let layers = [];
    cdp.on("LayerTree.layerTreeDidChange", (e) => {
      if (e.layers) layers = e.layers;
    });
    await cdp.send("LayerTree.enable");
    // One display frame, and the layer tree it produced.
    async function frame() {
      const painted = new Promise((ok) => cdp.once("LayerTree.layerTreeDidChange", ok));
      await page.clock.runFor(16);
      let guard;
      const lost = new Promise((_, fail) => {
        guard = setTimeout(() => fail(new Error("no layer tree after a frame")), 30_000);
      });
      await Promise.race([painted, lost]).finally(() => clearTimeout(guard));
    }
    await frame();
    const before = new Map(layers.map((l) => [l.layerId, l.paintCount]));
    const picture = await canvasPicture(strip);
    const FRAMES = 30;
    for (let i = 0; i < FRAMES; i++) await frame();
    assert.notEqual(await canvasPicture(strip), picture, "the strip ran");

    const own = layers.filter((l) => l.backendNodeId === stripNode && l.drawsContent);
    const box = await strip.boundingBox();
    assert.ok(
      own.some((l) => l.width === Math.round(box.width) && l.height === Math.round(box.height)),
      `the strip has a layer of its own: ${JSON.stringify(own)}`,
    );
    // What the smoothness monitor shows changes a few times a second of the
    // page's clock; anything drawn with the strip's frames would repaint in
    // most of them.
    const repainted = [];
    for (const layer of layers) {
      const times = layer.paintCount - (before.get(layer.layerId) ?? 0);
      if (times < FRAMES / 4) continue;
      const node = layer.backendNodeId
        ? (await cdp.send("DOM.describeNode", { backendNodeId: layer.backendNodeId })).node
        : null;
      repainted.push(`${node?.nodeName ?? "layer"} ${node?.attributes?.join(" ") ?? ""}: ${times}`);
    }
    assert.deepEqual(repainted, [], `repainted with the strip's ${FRAMES} frames`);
    // A backdrop blur is filtered again, whole, by the compositor whenever
    // something changes over it: none may lie under the strip.
    const blurred = await strip.evaluate((canvas) => {
      const s = canvas.getBoundingClientRect();
      return [...document.querySelectorAll("*")]
        .filter((el) => getComputedStyle(el).backdropFilter !== "none")
        .filter((el) => {
          const r = el.getBoundingClientRect();
          return r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom;
        })
        .map((el) => el.className);
    });
    assert.deepEqual(blurred, [], "no backdrop blur under the strip");
    await context.close();
  });
});

describe("advanced page", () => {
  it("edits one slot on its tab and every slot on All, with conditional rows", async () => {
    const { context, page } = await open();
    await openSection(page, "Advanced");
    const echo = page.getByRole("switch", { name: "Trail Echo" });
    const interval = page.getByRole("slider", { name: "Echo Interval" });
    assert.equal(await interval.count(), 0);
    await echo.click();
    assert.equal(await interval.count(), 1);
    let trails = await storedTrails(page);
    assert.deepEqual(
      trails.map((t) => t.trailEcho),
      [true, false, false, false],
    );

    await page.getByRole("tab", { name: "All" }).click();
    await page.clock.runFor(500);
    // On All the controls show slot 0's values.
    assert.equal(
      await page.getByRole("switch", { name: "Trail Echo" }).getAttribute("aria-checked"),
      "true",
    );
    await page.getByRole("switch", { name: "Comet Mode" }).click();
    trails = await storedTrails(page);
    assert.deepEqual(
      trails.map((t) => t.cometMode),
      [true, true, true, true],
    );

    const idling = page.getByRole("button", { name: "Idling", exact: true });
    assert.equal(await idling.getAttribute("aria-expanded"), "false");
    await idling.click();
    await page.clock.runFor(500);
    assert.equal(await page.getByRole("combobox", { name: "Idle Pattern" }).count(), 0);
    await page.getByRole("slider", { name: "Idle Timeout" }).fill("5");
    assert.equal(await page.getByRole("combobox", { name: "Idle Pattern" }).count(), 1);
    assert.deepEqual(
      (await storedTrails(page)).map((t) => t.idleTimeout),
      [5, 5, 5, 5],
    );
    await context.close();
  });
});
