// The Global page's Behavior card in the built settings page, against the fake
// host bridge: the full-screen switch, the list of applications with its picker,
// the key combination recorder and what the card says when the combination is
// taken.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { buildSettings, dispatch, hostLog, launch, openSettings, serve } from "./harness.mjs";

// A screenshot of the card for a reviewer; the folder is not committed.
const ARTEFACTS = resolve(fileURLToPath(new URL("../../test-results/settings", import.meta.url)));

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

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("velix-global")));
const sent = async (page) =>
  (await hostLog(page)).filter((m) => m.kind === "invoke" && m.cmd === "broadcast_settings");

async function open(host) {
  const session = await openSettings(browser, server.url, {
    storage: { "velix-global": { hideOverApps: ["mpv"], toggleHotkey: "Ctrl+Alt+Shift+T" } },
    host,
  });
  await session.page.getByRole("region", { name: "Behavior", exact: true }).waitFor();
  await session.page.clock.runFor(100);
  return session;
}

describe("Behavior card", () => {
  it("switches full-screen hiding and edits the app list from the open apps", async () => {
    const { context, page } = await open({ openApps: ["Gimp", "mpv", "XTerm"] });
    const card = page.getByRole("region", { name: "Behavior", exact: true });
    const fullscreen = card.getByRole("switch", { name: "Hide over full-screen apps" });
    assert.equal(await fullscreen.getAttribute("aria-checked"), "true");
    await fullscreen.click();
    await page.clock.runFor(100);
    assert.equal((await stored(page)).hideOverFullscreen, false);
    assert.equal((await sent(page)).at(-1).args.payload.global.hideOverFullscreen, false);

    // The picker offers the open apps that are not listed yet.
    await card.getByRole("button", { name: "Pick from open apps" }).click();
    const offered = card.getByTestId("open-apps").getByRole("button");
    await offered.first().waitFor();
    assert.deepEqual(await offered.allTextContents(), ["+ Gimp", "+ XTerm"]);
    await card.getByRole("button", { name: "+ Gimp" }).click();
    await card.getByRole("button", { name: "Remove mpv" }).click();
    await page.clock.runFor(600);
    assert.deepEqual((await stored(page)).hideOverApps, ["Gimp"]);
    assert.deepEqual(await offered.allTextContents(), ["+ mpv", "+ XTerm"]);
    assert.deepEqual((await sent(page)).at(-1).args.payload.global.hideOverApps, ["Gimp"]);
    await mkdir(ARTEFACTS, { recursive: true });
    await card.screenshot({ path: join(ARTEFACTS, "behavior.png") });
    await context.close();
  });

  it("records a key combination, and Escape and Backspace do what they say", async () => {
    const { context, page } = await open({
      hotkeyStatus: {
        hotkey: "Ctrl+Alt+Shift+T",
        registered: false,
        error: "taken by another program",
      },
    });
    const card = page.getByRole("region", { name: "Behavior", exact: true });
    const recorder = card.getByTestId("hotkey-recorder");
    const alert = card.getByRole("alert");
    assert.equal(await recorder.textContent(), "Ctrl+Alt+Shift+T");
    assert.equal(await alert.textContent(), "This combination is taken by another program");

    // While it records, the window's shortcuts stay out of it: Ctrl+Z is a
    // combination here, not an undo.
    await recorder.click();
    assert.equal(await recorder.textContent(), "Press keys…");
    await page.keyboard.press("Shift");
    await page.keyboard.press("Control+KeyZ");
    await page.clock.runFor(100);
    assert.equal(await recorder.textContent(), "Ctrl+Z");
    assert.equal((await stored(page)).toggleHotkey, "Ctrl+Z");
    assert.deepEqual((await stored(page)).hideOverApps, ["mpv"]);
    // The host has not answered for this one yet: no complaint.
    assert.equal(await alert.count(), 0);
    await dispatch(page, "hotkey-state-changed", {
      hotkey: "Ctrl+Z",
      registered: false,
      error: "taken by another program",
    });
    await alert.waitFor();

    await recorder.click();
    await page.keyboard.press("Escape");
    assert.equal(await recorder.textContent(), "Ctrl+Z");
    await recorder.click();
    await page.keyboard.press("KeyQ"); // no modifier: refused, still recording
    assert.equal(await recorder.textContent(), "Press keys…");
    await page.keyboard.press("Backspace");
    await page.clock.runFor(100);
    assert.equal(await recorder.textContent(), "None");
    assert.equal((await stored(page)).toggleHotkey, "");
    assert.equal((await sent(page)).at(-1).args.payload.global.toggleHotkey, "");
    await context.close();
  });
});
