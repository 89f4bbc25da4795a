// The built settings page in headless Chromium with a fake host bridge and
// Playwright's clock: section timers, the send window and undo bursts move
// only when a test runs the clock.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { buildSettings, dispatch, hostLog, launch, openSettings, serve } from "./harness.mjs";

// Screenshots for a reviewer; the folder is not committed.
const ARTEFACTS = resolve(fileURLToPath(new URL("../../test-results/settings", import.meta.url)));

let build;
let server;
let browser;

before(async () => {
  build = await buildSettings();
  server = await serve(build.dir);
  browser = await launch();
  await mkdir(ARTEFACTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.cleanup();
});

const invokes = (log, cmd) => log.filter((m) => m.kind === "invoke" && m.cmd === cmd);
const sizes = (log) =>
  log.filter((m) => m.kind === "window" && m.op === "setSize").map((m) => m.args);

const GLOBAL = {
  overlayEnabled: true,
  activeTrailCount: 4,
  masterOpacity: 1,
  masterScale: 1,
  globalWindX: 0,
  globalWindY: 0,
  autoDim: false,
  autoDimDelay: 10,
  autoDimOpacity: 0.3,
  performanceMode: "auto",
  globalHueShift: 0,
  autoSwapBundles: false,
  autoSwapInterval: 120,
};

// Four trails whose names show which slots a reset reached.
const CUSTOM_TRAILS = [1, 2, 3, 4].map((n) => ({ enabled: true, name: `Custom ${n}` }));

function storage(global = {}, trails = CUSTOM_TRAILS) {
  return { "velix-global": { ...GLOBAL, ...global }, "velix-trails": trails };
}

async function open(opts = {}) {
  const session = await openSettings(browser, server.url, opts);
  // The start-up sync: the host's answer, then the 80 ms send window.
  await sectionButton(session.page, "Global").waitFor();
  await session.page.clock.runFor(100);
  return session;
}

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);
const names = async (page) => (await stored(page, "velix-trails")).map((t) => t.name);
const trailCountGroup = (page) => page.getByRole("group", { name: "Active trail count" });
const overlaySwitch = (page) => page.getByRole("button", { name: /Overlay$/ });
// Section buttons, apart from any button of the same name on a page.
const sectionButton = (page, name) =>
  page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name, exact: true });
const helpDialog = (page) => page.getByRole("dialog", { name: "Keyboard Shortcuts" });
const focusedName = (page) =>
  page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);

// Presses a key chord, then lets the undo burst end so the next change is a
// step of its own.
async function key(page, chord) {
  await page.keyboard.press(chord);
  await page.clock.runFor(600);
}

describe("settings page", () => {
  it("syncs the stored overlay choice with the host, then pushes the settings", async () => {
    const { context, page } = await open({
      storage: storage({ overlayEnabled: false, masterOpacity: 0.5 }),
    });
    const log = await hostLog(page);
    const sync = invokes(log, "set_overlay_enabled");
    assert.deepEqual(
      sync.map((m) => m.args),
      [{ enabled: false }],
    );
    const sends = invokes(log, "broadcast_settings");
    assert.ok(sends.length >= 1, "settings pushed");
    assert.ok(log.indexOf(sync[0]) < log.indexOf(sends[0]), "the switch goes first");
    const last = sends.at(-1).args.payload;
    assert.deepEqual(Object.keys(last), ["global", "trails"]);
    assert.equal(last.global.masterOpacity, 0.5);
    assert.equal(last.global.overlayEnabled, false);
    assert.equal(last.trails[0].name, "Custom 1");
    assert.deepEqual(sizes(log)[0], { width: 960, height: 650 });
    await assert.doesNotReject(overlaySwitch(page).getByText("DORMANT").waitFor());

    // The host's own event moves the switch; it is not an undo step.
    await dispatch(page, "overlay-state-changed", {
      enabled: true,
      revision: 3,
      windows: [],
      errors: [],
    });
    await overlaySwitch(page).getByText("ACTIVE").waitFor();
    assert.equal((await stored(page, "velix-global")).overlayEnabled, true);
    assert.equal(await page.getByRole("button", { name: "Undo" }).isDisabled(), true);
    await context.close();
  });

  it("still pushes the settings when the host refuses the switch", async () => {
    const { context, page, messages } = await open({
      storage: storage({ masterScale: 1.5 }),
      host: { overlayError: "overlay state lock poisoned" },
    });
    const sends = invokes(await hostLog(page), "broadcast_settings");
    assert.equal(sends.length, 1);
    assert.equal(sends[0].args.payload.global.masterScale, 1.5);
    assert.ok(messages.some((m) => m.includes("overlay state lock poisoned")));
    await context.close();
  });

  it("sizes the window per section and moves the header's content with it", async () => {
    const { context, page } = await open({ storage: storage() });
    await page.screenshot({ path: join(ARTEFACTS, "global.png") });
    const expected = [];
    for (const [section, height] of [
      ["Trails", 1000],
      ["Presets", 1000],
      ["Advanced", 1000],
      ["Global", 650],
    ]) {
      await sectionButton(page, section).click();
      expected.push({ width: 960, height });
      assert.deepEqual(sizes(await hostLog(page)).slice(1), expected, section);
      await page.clock.runFor(2000);
      if (section !== "Global") {
        await page.screenshot({ path: join(ARTEFACTS, `${section.toLowerCase()}.png`) });
      }
    }

    // Leaving Global: the content fades out with the old page and is gone once it is.
    await sectionButton(page, "Trails").click();
    await page.clock.runFor(400);
    assert.equal(await trailCountGroup(page).count(), 1);
    await page.clock.runFor(100);
    assert.equal(await trailCountGroup(page).count(), 0);
    assert.equal(await overlaySwitch(page).count(), 0);
    // Entering Global: the header's content returns after 800 ms.
    await sectionButton(page, "Global").click();
    await page.clock.runFor(790);
    assert.equal(await trailCountGroup(page).count(), 0);
    await page.clock.runFor(10);
    assert.equal(await trailCountGroup(page).count(), 1);
    // A click on the current section changes nothing.
    const before = sizes(await hostLog(page)).length;
    await sectionButton(page, "Global").click();
    assert.equal(sizes(await hostLog(page)).length, before);
    await context.close();
  });

  it("carries out the keyboard shortcuts", async () => {
    const { context, page } = await open({ storage: storage() });
    await key(page, "2");
    await key(page, "Control+r");
    assert.deepEqual(await names(page), ["Custom 1", "Trail 2", "Custom 3", "Custom 4"]);
    await key(page, "Control+Shift+R");
    assert.deepEqual(await names(page), ["Trail 1", "Trail 2", "Trail 3", "Trail 4"]);
    // Resetting all four slots was one step.
    await key(page, "Control+z");
    assert.deepEqual(await names(page), ["Custom 1", "Trail 2", "Custom 3", "Custom 4"]);
    await key(page, "Control+y");
    assert.deepEqual(await names(page), ["Trail 1", "Trail 2", "Trail 3", "Trail 4"]);
    await key(page, "Control+z");
    await key(page, "Control+Shift+Y");
    assert.deepEqual(await names(page), ["Trail 1", "Trail 2", "Trail 3", "Trail 4"]);
    await key(page, "Control+z");
    await key(page, "Control+Shift+Z");
    assert.deepEqual(await names(page), ["Trail 1", "Trail 2", "Trail 3", "Trail 4"]);

    // R applies a random bundle of the current trail count.
    await key(page, "r");
    const trails = await stored(page, "velix-trails");
    assert.ok(
      trails.every((t) => t.name.endsWith(" ✦")),
      JSON.stringify(trails.map((t) => t.name)),
    );
    assert.equal((await stored(page, "velix-global")).activeTrailCount, 4);

    // H opens the help; Ctrl+H does not.
    await key(page, "Control+h");
    assert.equal(await helpDialog(page).count(), 0);
    await key(page, "h");
    assert.equal(await helpDialog(page).count(), 1);
    await context.close();
  });

  it("keeps a tab within the trail count, from the keys and the header buttons", async () => {
    const { context, page } = await open({ storage: storage({ activeTrailCount: 2 }) });
    // 3 is beyond two trails: tab 1 stays selected.
    await key(page, "3");
    await key(page, "Control+r");
    assert.deepEqual(await names(page), ["Trail 1", "Custom 2", "Custom 3", "Custom 4"]);

    const count = trailCountGroup(page);
    await count.getByRole("button", { name: "4" }).click();
    await key(page, "4");
    await count.getByRole("button", { name: "2" }).click();
    assert.equal(
      await count.getByRole("button", { name: "2" }).getAttribute("aria-pressed"),
      "true",
    );
    assert.equal((await stored(page, "velix-global")).activeTrailCount, 2);
    // Tab 4 became tab 2.
    await page.clock.runFor(600);
    await key(page, "Control+r");
    assert.deepEqual(await names(page), ["Trail 1", "Trail 2", "Custom 3", "Custom 4"]);
    await context.close();
  });

  it("leaves keys to sliders, drop-downs and the colour of repeats, and to an open help", async () => {
    const { context, page } = await open({ storage: storage() });
    const opacity = page.getByRole("slider", { name: "Master Opacity" });
    await opacity.focus();
    await page.keyboard.press("ArrowLeft");
    await page.clock.runFor(600);
    assert.equal((await stored(page, "velix-global")).masterOpacity, 0.95);
    // The slider keeps focus, so Ctrl+Z is the slider's, not an undo…
    await key(page, "Control+z");
    assert.equal((await stored(page, "velix-global")).masterOpacity, 0.95);
    await key(page, "h");
    assert.equal(await helpDialog(page).count(), 0);
    // …while the Undo button still works.
    await page.getByRole("button", { name: "Undo" }).click();
    assert.equal((await stored(page, "velix-global")).masterOpacity, 1);

    await page.getByRole("combobox", { name: "Performance Mode" }).focus();
    await key(page, "Control+Shift+R");
    assert.equal((await names(page))[0], "Custom 1");

    // A held Ctrl+Z undoes once, however long it repeats.
    await page.locator("body").click({ position: { x: 900, y: 640 } });
    await key(page, "2");
    await key(page, "Control+r");
    await key(page, "1");
    await key(page, "Control+r");
    assert.deepEqual((await names(page)).slice(0, 2), ["Trail 1", "Trail 2"]);
    await page.keyboard.down("Control");
    await page.keyboard.down("z");
    await page.keyboard.down("z");
    await page.keyboard.down("z");
    await page.keyboard.up("z");
    await page.keyboard.up("Control");
    assert.deepEqual((await names(page)).slice(0, 2), ["Custom 1", "Trail 2"]);

    // With the help open, tab keys and R do nothing.
    await key(page, "h");
    await key(page, "2");
    await key(page, "r");
    await key(page, "Control+r");
    assert.deepEqual((await names(page)).slice(0, 2), ["Custom 1", "Trail 2"]);
    await context.close();
  });

  it("traps focus in the help dialog and gives it back when it closes", async () => {
    const { context, page } = await open({ storage: storage() });
    const help = page.getByRole("button", { name: "Keyboard shortcuts" });
    await help.click();
    await helpDialog(page).waitFor();
    await page.screenshot({ path: join(ARTEFACTS, "help.png") });
    assert.equal(await focusedName(page), "Close help");
    for (const chord of ["Tab", "Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(chord);
      assert.equal(await focusedName(page), "Close help", chord);
    }
    // A click inside the panel keeps it open, even one released outside it;
    // Escape closes it and focus goes back.
    await helpDialog(page).getByText("Undo last change").click();
    assert.equal(await helpDialog(page).count(), 1);
    const box = await helpDialog(page).getByText("Undo last change").boundingBox();
    await page.mouse.move(box.x + 4, box.y + 4);
    await page.mouse.down();
    await page.mouse.move(10, 600, { steps: 4 });
    await page.mouse.up();
    assert.equal(await helpDialog(page).count(), 1, "pressed inside, released outside");
    await page.keyboard.press("Control+Escape");
    assert.equal(await helpDialog(page).count(), 1);
    await page.keyboard.press("Escape");
    assert.equal(await helpDialog(page).count(), 0);
    assert.equal(await focusedName(page), "Keyboard shortcuts");

    // H toggles it; a click outside the panel closes it; so does the close button.
    await page.keyboard.press("h");
    await page.keyboard.press("h");
    assert.equal(await helpDialog(page).count(), 0);
    await page.keyboard.press("h");
    await page.mouse.click(10, 600);
    assert.equal(await helpDialog(page).count(), 0);
    await page.keyboard.press("h");
    await page.getByRole("button", { name: "Close help" }).click();
    assert.equal(await helpDialog(page).count(), 0);
    await context.close();
  });

  it("ignores a second click on the overlay switch while the host has not answered", async () => {
    const { context, page } = await open({ storage: storage(), host: { holdOverlay: true } });
    // The start-up call is held as well; answer it first.
    await page.evaluate(() => globalThis.__heldOverlay.shift()());
    await page.clock.runFor(100);
    const button = overlaySwitch(page);
    await button.evaluate((b) => {
      b.click();
      b.click();
    });
    await page.clock.runFor(16);
    assert.equal(invokes(await hostLog(page), "set_overlay_enabled").length, 2);
    assert.equal(await button.isDisabled(), true);
    assert.equal(await button.getAttribute("aria-busy"), "true");
    // The text waits for the host's answer.
    assert.equal(await button.getByText("ACTIVE").count(), 1);
    await page.evaluate(() => globalThis.__heldOverlay.shift()());
    await button.getByText("DORMANT").waitFor();
    assert.equal(await button.isDisabled(), false);
    assert.deepEqual(invokes(await hostLog(page), "set_overlay_enabled").at(-1).args, {
      enabled: false,
    });
    await context.close();
  });

  it("ends the Global page with the System card, whose switch shows and writes start at login", async () => {
    const { context, page } = await open({ storage: storage(), host: { autostart: true } });
    const card = page.getByRole("region", { name: "System" });
    const cards = await page
      .locator(".global-page section")
      .evaluateAll((s) => s.map((c) => c.getAttribute("aria-label")));
    assert.equal(cards.at(-1), "System");
    const toggle = card.getByRole("switch", { name: "Start at Login" });
    assert.equal(await toggle.getAttribute("aria-checked"), "true");
    assert.equal(invokes(await hostLog(page), "get_autostart").length, 1);

    await toggle.click();
    await page.waitForFunction(() => globalThis.__fakeHost.autostart === false);
    assert.equal(await toggle.getAttribute("aria-checked"), "false");
    assert.deepEqual(invokes(await hostLog(page), "set_autostart").at(-1).args, { enabled: false });

    // A write the host refuses leaves the switch as the disk is.
    await page.evaluate(() => (globalThis.__fakeHost.autostartError = "failed to write"));
    await toggle.click();
    await page.waitForFunction(
      () => globalThis.__hostLog.filter((m) => m.cmd === "get_autostart").length === 2,
    );
    await page.clock.runFor(16);
    assert.equal(await toggle.getAttribute("aria-checked"), "false");
    await context.close();
  });

  it("says why the trail rests over native windows where the desktop has no pointer source", async () => {
    const pointerSource = { source: "XWayland", restsOverNativeWindows: true };
    const { context, page } = await open({
      storage: storage(),
      host: { pointerSource, sessionKind: "wayland" },
    });
    const card = page.getByRole("region", { name: "System" });
    const notice = card.getByTestId("pointer-notice");
    await notice.getByText(/^Over native Wayland windows the trail rests/).waitFor();
    // In a Wayland session the hotkey reaches Velix only through XWayland.
    await card
      .getByTestId("hotkey-notice")
      .getByText(/the hotkey works only while an X11 window has focus/)
      .waitFor();
    assert.equal(await page.getByTestId("gnome-pointer").count(), 0);
    await context.close();
  });

  it("leaves the hotkey notice out where the desktop portal takes the hotkey", async () => {
    const pointerSource = { source: "XWayland", restsOverNativeWindows: true };
    const { context, page } = await open({
      storage: storage(),
      host: { pointerSource, sessionKind: "wayland", hotkeyGlobal: true },
    });
    const card = page.getByRole("region", { name: "System" });
    await card.getByTestId("pointer-notice").waitFor();
    await page.waitForFunction(() =>
      globalThis.__hostLog.some((m) => m.cmd === "get_session_kind"),
    );
    assert.equal(await card.getByTestId("hotkey-notice").count(), 0);
    await context.close();
  });

  it("offers to enable the GNOME extension in a GNOME session only", async () => {
    const plain = await open({ storage: storage() });
    await plain.page.getByRole("region", { name: "System" }).waitFor();
    await plain.page.waitForFunction(() =>
      globalThis.__hostLog.some((m) => m.cmd === "get_gnome_extension"),
    );
    assert.equal(await plain.page.getByTestId("gnome-pointer").count(), 0);
    assert.equal(await plain.page.getByTestId("pointer-notice").count(), 0);
    await plain.page.waitForFunction(() =>
      globalThis.__hostLog.some((m) => m.cmd === "get_session_kind"),
    );
    assert.equal(await plain.page.getByTestId("hotkey-notice").count(), 0);
    await plain.context.close();

    const gnome = { gnome: true, installed: true, enabled: false, problem: "" };
    const pointerSource = { source: "XWayland", restsOverNativeWindows: true };
    const { context, page } = await open({
      storage: storage(),
      host: { gnomeExtension: gnome, pointerSource },
    });
    const row = page.getByTestId("gnome-pointer");
    await row.getByText("Pointer on GNOME: enable the Velix extension").waitFor();
    // Until it is enabled the host keeps the trail hidden, and the row says so
    // instead of the notice that the trail rests over native windows.
    await row.getByText(/^Not enabled: the trail stays hidden/).waitFor();
    assert.equal(await page.getByTestId("pointer-notice").count(), 0);
    await row.getByRole("button", { name: "Enable" }).click();
    // GNOME Shell runs the extension after it answered: the card reads again.
    await page.clock.runFor(400);
    await row.getByText(/^Enabled/).waitFor();
    assert.equal(await row.getByRole("button", { name: "Enable" }).count(), 0);
    assert.equal(await page.getByTestId("pointer-notice").count(), 0);
    assert.equal(invokes(await hostLog(page), "enable_gnome_extension").length, 1);
    await context.close();
  });

  it("steps the decoration that moves for ever together on a slow clock", async () => {
    const { page } = await open({ motion: true });
    const ambient = () =>
      page.evaluate(() =>
        document
          .getAnimations()
          .filter((a) => a.effect.getTiming().iterations === Infinity)
          .map((a) => ({ name: a.animationName, state: a.playState, time: a.currentTime })),
      );
    const first = await ambient();
    const names = new Set(first.map((a) => a.name.replace(/^svelte-\w+-/, "")));
    for (const name of ["drift", "float", "fall", "shimmer", "pulse"])
      assert.ok(names.has(name), name);
    assert.deepEqual(new Set(first.map((a) => a.state)), new Set(["paused"]));

    await page.clock.runFor(1000);
    const later = await ambient();
    assert.equal(later.length, first.length);
    // The layers that span the window step on every second tick, the rest on
    // every tick; each group moves as one.
    const slow = (a) => /-(drift|float)$/.test(a.name);
    for (const group of [later.filter(slow), later.filter((a) => !slow(a))]) {
      const steps = new Set(group.map((a) => Math.round(a.time - first[later.indexOf(a)].time)));
      assert.equal(steps.size, 1, `moved together: ${[...steps]}`);
      assert.ok([...steps][0] > 800, `by about the time that passed: ${[...steps]}`);
    }

    // Tick by tick, the slow layers sit out every other one: in steps shorter
    // than a tick, they move in some of the steps the others move in.
    const fastSteps = [];
    const slowSteps = [];
    for (let i = 0; i < 6; i++) {
      const before = await ambient();
      await page.clock.runFor(40);
      const after = await ambient();
      const moved = after.filter((a, j) => a.time !== before[j].time);
      if (after.every((a) => slow(a) || moved.includes(a))) fastSteps.push(i);
      if (moved.some(slow)) slowSteps.push(i);
    }
    const steps = JSON.stringify({ fastSteps, slowSteps });
    assert.ok(fastSteps.length >= 2, steps);
    assert.ok(slowSteps.length >= 1 && slowSteps.length < fastSteps.length, steps);
    assert.ok(
      slowSteps.every((i) => fastSteps.includes(i)),
      steps,
    );

    // A section's entrance answers the user and stays on the display's clock
    // (its fill keeps it listed once it has run).
    await sectionButton(page, "Trails").click();
    await page.clock.runFor(100);
    const entering = await page.evaluate(() =>
      document
        .getAnimations()
        .filter((a) => a.effect.getTiming().iterations !== Infinity)
        .map((a) => a.playState),
    );
    assert.ok(entering.length > 0 && !entering.includes("paused"), `finite ones: ${entering}`);
  });

  it("rests the decoration when nobody uses the window and wakes it on input at once", async () => {
    const { context, page } = await open({ motion: true });
    const times = () =>
      page.evaluate(() =>
        document
          .getAnimations()
          .filter((a) => a.effect.getTiming().iterations === Infinity)
          .map((a) => a.currentTime),
      );
    const moved = (a, b) => a.filter((t, i) => t !== b[i]).length;
    // Fresh from opening it moves for 10 s.
    let before = await times();
    await page.clock.runFor(9000);
    let after = await times();
    assert.equal(moved(after, before), after.length);

    // Then it glides to a stop: the picture moves a little more, then holds.
    await page.clock.runFor(1500);
    before = await times();
    await page.clock.runFor(1500);
    after = await times();
    const easing = after.map((t, i) => t - before[i]);
    assert.ok(
      easing.every((d) => d >= 0 && d < 1500),
      `slowed: ${easing}`,
    );
    before = after;
    await page.clock.runFor(30_000);
    assert.deepEqual(await times(), before, "still");
    const still = before;

    // The pointer over the window sets it going at once from the still frame.
    await page.mouse.move(300, 300);
    await page.clock.runFor(200);
    after = await times();
    assert.equal(moved(after, still), after.length);
    assert.ok(
      after.every((t, i) => t - still[i] > 0 && t - still[i] <= 200),
      "from the still frame",
    );
    // ... for as long as it stays.
    await page.clock.runFor(20_000);
    before = await times();
    await page.clock.runFor(500);
    assert.equal(moved(await times(), before), before.length);

    // Gone, it rests at once (no key or click for long); a key press wakes it
    // for 10 s.
    await page.evaluate(() =>
      document.dispatchEvent(
        new PointerEvent("pointerout", { bubbles: true, relatedTarget: null }),
      ),
    );
    await page.clock.runFor(2000);
    before = await times();
    await page.clock.runFor(5000);
    assert.deepEqual(await times(), before, "rests when the pointer leaves");
    await page.keyboard.press("Shift");
    await page.clock.runFor(200);
    assert.equal(moved(await times(), before), before.length);
    await page.clock.runFor(12_000);
    before = await times();
    await page.clock.runFor(5000);
    assert.deepEqual(await times(), before, "rests 10 s after the key");
    await context.close();
  });

  it("draws every Global control with its field, range, step, suffix and condition", async () => {
    const { context, page } = await open({ storage: storage() });
    // label, field, min, max, step, suffix, the switch it waits for
    const SLIDERS = [
      ["Master Opacity", "masterOpacity", 0, 1, 0.05, ""],
      ["Master Scale", "masterScale", 0.5, 2, 0.1, ""],
      ["Global Hue Shift", "globalHueShift", 0, 360, 1, "°"],
      ["Global Wind X", "globalWindX", -100, 100, 1, ""],
      ["Global Wind Y", "globalWindY", -100, 100, 1, ""],
      ["Dim Delay", "autoDimDelay", 3, 60, 1, "s", "Auto-Dim When Idle"],
      ["Dimmed Opacity", "autoDimOpacity", 0, 1, 0.05, "", "Auto-Dim When Idle"],
      ["Swap Interval", "autoSwapInterval", 30, 3600, 15, "s", "Random Bundle Swapping"],
    ];
    const SWITCHES = [
      ["Auto-Dim When Idle", "autoDim", "Dim overlay when cursor is idle"],
      [
        "Random Bundle Swapping",
        "autoSwapBundles",
        "Randomly switch to another bundle with the same trail count",
      ],
    ];
    const global = () => stored(page, "velix-global");
    for (const [label, field, description] of SWITCHES) {
      const control = page.getByRole("switch", { name: label });
      assert.equal(await control.getAttribute("aria-checked"), "false", label);
      const row = control.locator("xpath=ancestor::div[contains(@class, 'switch-row')]");
      assert.equal(await row.locator(".description").textContent(), description, label);
      for (const [name, , , , , , when] of SLIDERS) {
        if (when === label) {
          assert.equal(await page.getByRole("slider", { name }).count(), 0, `${name} hidden`);
        }
      }
      await control.click();
      assert.equal((await global())[field], true, label);
    }
    for (const [label, field, min, max, step, suffix] of SLIDERS) {
      const slider = page.getByRole("slider", { name: label, exact: true });
      const row = slider.locator("xpath=..");
      assert.deepEqual(
        await slider.evaluate((el) => [el.min, el.max, el.step].map(Number)),
        [min, max, step],
        label,
      );
      assert.equal(await row.locator(".suffix").count(), suffix ? 1 : 0, label);
      if (suffix) assert.equal(await row.locator(".suffix").textContent(), suffix, label);
      await slider.focus();
      await page.keyboard.press("End");
      assert.equal((await global())[field], max, `${label} to its top`);
      await page.keyboard.press("Home");
      await page.keyboard.press("ArrowRight");
      assert.ok(Math.abs((await global())[field] - (min + step)) < 1e-9, `${label} one step`);
    }
    const mode = page.getByRole("combobox", { name: "Performance Mode" });
    assert.deepEqual(
      await mode.evaluate((el) => [...el.options].map((o) => [o.value, o.textContent.trim()])),
      [
        ["auto", "Auto (Adaptive)"],
        ["quality", "Quality (Full)"],
        ["balanced", "Balanced (70%)"],
        ["performance", "Performance (40%)"],
      ],
    );
    await mode.selectOption("balanced");
    assert.equal((await global()).performanceMode, "balanced");
    await context.close();
  });

  it("starts the automatic bundle swap with the page and stops it with its switch", async () => {
    const { context, page } = await open({
      storage: storage({ activeTrailCount: 2, autoSwapBundles: true, autoSwapInterval: 30 }),
    });
    const firstNames = await names(page);
    await page.clock.runFor(30_000);
    const swapped = await names(page);
    assert.notDeepEqual(swapped, firstNames, "a bundle applied");
    const sent = invokes(await hostLog(page), "broadcast_settings").at(-1).args.payload;
    assert.deepEqual(
      sent.trails.map((t) => t.name),
      swapped,
    );
    assert.equal((await stored(page, "velix-global")).activeTrailCount, 2);

    await page.getByRole("switch", { name: "Random Bundle Swapping" }).click();
    const off = await names(page);
    await page.clock.runFor(120_000);
    assert.deepEqual(await names(page), off);
    await context.close();
  });

  it("undoes and redoes from the buttons", async () => {
    const { context, page } = await open({ storage: storage() });
    const undo = page.getByRole("button", { name: "Undo" });
    const redo = page.getByRole("button", { name: "Redo" });
    assert.equal(await undo.isDisabled(), true);
    assert.equal(await redo.isDisabled(), true);
    await page.getByRole("switch", { name: "Auto-Dim When Idle" }).click();
    assert.equal(await page.getByRole("switch", { name: "Auto-Dim When Idle" }).isChecked(), true);
    // The dim sliders appear with the switch.
    await page.getByRole("slider", { name: "Dim Delay" }).waitFor();
    await undo.click();
    assert.equal((await stored(page, "velix-global")).autoDim, false);
    assert.equal(await page.getByRole("slider", { name: "Dim Delay" }).count(), 0);
    assert.equal(await undo.isDisabled(), true);
    await redo.click();
    assert.equal((await stored(page, "velix-global")).autoDim, true);
    assert.equal(await redo.isDisabled(), true);
    await context.close();
  });

  it("shows the error screen when drawing fails and draws again on Reload", async () => {
    const { context, page, messages } = await openSettings(browser, server.url, {
      storage: storage(),
      // Number formatting fails while the flag is up, as a broken page would.
      init: () => {
        globalThis.__failDraw = true;
        const toFixed = Number.prototype.toFixed;
        Number.prototype.toFixed = function (...args) {
          if (globalThis.__failDraw) throw new Error("formatting broke");
          return toFixed.apply(this, args);
        };
      },
    });
    await page.getByText("Something went wrong").waitFor();
    assert.equal(await page.getByText("formatting broke").count(), 1);
    assert.ok(
      messages.some((m) => m.startsWith("[ErrorBoundary]")),
      messages.join("\n"),
    );
    await page.screenshot({ path: join(ARTEFACTS, "error.png") });
    await page.evaluate(() => (globalThis.__failDraw = false));
    await page.getByRole("button", { name: "Reload" }).click();
    await page.getByRole("slider", { name: "Master Opacity" }).waitFor();
    assert.equal(await page.getByText("Something went wrong").count(), 0);
    await context.close();
  });
});
