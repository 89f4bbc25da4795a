// The smoothness monitor in the settings page, in headless Chromium with a fake
// host bridge and Playwright's clock: frames, probes and polls run on fake time
// only.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { buildSettings, dispatch, hostLog, launch, openSettings, serve } from "./harness.mjs";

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

const HOST = {
  systemMetrics: {
    cpu_usage: 12.5,
    memory_used_mb: 10240,
    memory_total_mb: 16384,
    memory_percent: 62.5,
  },
};

// The settings page on a paused clock; the monitor sits under its section area.
async function open(host = HOST) {
  const opened = await openSettings(browser, server.url, { host });
  await opened.page.waitForSelector(".status-bar");
  return opened;
}

// What the status bar shows, read from the page.
function statusBar(page) {
  return page.evaluate(() => {
    const bar = document.querySelector(".status-bar");
    const text = (sel) => bar.querySelector(sel)?.textContent.trim() ?? null;
    return {
      tier: bar.dataset.tier,
      name: text(".tier"),
      nameColour: bar.querySelector(".tier").style.color,
      dotColour: bar.querySelector(".dot").style.backgroundColor,
      score: text(".score"),
      avg: text(".avg"),
      stalls: text(".stalls"),
      fps: text(".fps"),
      quality: text(".quality"),
      qualityColour: bar.querySelector(".quality")?.style.color ?? null,
      uptime: text(".uptime"),
      clicks: text(".clicks"),
      distance: text(".distance"),
      sparkline: bar.querySelector(".sparkline polyline")?.getAttribute("points") ?? null,
      sparkColour: bar.querySelector(".sparkline polyline")?.getAttribute("stroke") ?? null,
    };
  });
}

function drawer(page) {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll(".drawer .row")].map((r) => [
        r.dataset.label ?? "Score",
        r.querySelector(".value").textContent.trim(),
      ]),
    ),
  );
}

describe("smoothness monitor", () => {
  it("shows the tier, the host's figures and the overlay's reports", async () => {
    const { context, page, messages } = await open();
    // Before any report: the initial figures, no overlay or usage groups. Frames
    // come every 16 ms of the paused clock, after one shorter first delta.
    let bar = await statusBar(page);
    assert.deepEqual(
      [bar.tier, bar.name, bar.score, bar.avg, bar.stalls, bar.fps, bar.uptime],
      ["silky", "silky", "100", "16.7ms avg", "0 stalls", null, null],
    );
    assert.equal(bar.nameColour, "rgb(0, 255, 200)");
    assert.equal(bar.dotColour, "rgb(0, 255, 200)");

    await page.clock.runFor(2100);
    const polls = (await hostLog(page)).filter((m) => m.cmd === "get_system_metrics");
    assert.equal(polls.length, 2);

    await dispatch(page, "overlay-quality", { fps: 58, qualityLevel: 0.85 });
    await dispatch(page, "overlay-stats", {
      uptime: 61,
      distance: 12345,
      clicks: 7,
      peakSpeed: 40,
    });
    await page.clock.runFor(200);
    bar = await statusBar(page);
    assert.equal(bar.tier, "silky");
    assert.match(bar.avg, /^1[56]\.\dms avg$/);
    assert.deepEqual(
      [bar.fps, bar.quality, bar.qualityColour, bar.uptime, bar.clicks, bar.distance],
      ["overlay 58fps", "Q85%", "rgb(251, 191, 36)", "1m1s", "7 clicks", "12.3k px"],
    );
    assert.ok(bar.sparkline.split(" ").length >= 60, bar.sparkline);
    assert.equal(bar.sparkColour, "#00ffc8");

    // A second overlay's report replaces the first one's.
    await dispatch(page, "overlay-stats", { uptime: 3725, distance: 500, clicks: 1, peakSpeed: 9 });
    await dispatch(page, "overlay-quality", { fps: 30, qualityLevel: 0.5 });
    bar = await statusBar(page);
    assert.deepEqual(
      [bar.fps, bar.quality, bar.qualityColour, bar.uptime, bar.clicks, bar.distance],
      ["overlay 30fps", "Q50%", "rgb(248, 113, 113)", "1h2m", "1 clicks", "0.5k px"],
    );

    assert.equal(await page.locator(".drawer .row").count(), 0);
    await page.getByRole("button", { name: "Diagnostics" }).click();
    const rows = await drawer(page);
    assert.deepEqual(
      [rows.CPU, rows.RAM, rows.Used, rows.Stalls, rows["Avg Input"], rows.Samples],
      ["13%", "63%", "10.0GB", "0", "—", "0"],
    );
    assert.equal(rows.Score, `${(await statusBar(page)).score}/100`);
    assert.match(rows["Avg Delta"], /^1[56]\.\dms$/);
    assert.ok(
      await page.getByText("All timings measured within app runtime.").isVisible(),
      "the note under the columns",
    );
    await page.getByRole("button", { name: "Diagnostics" }).click();
    assert.equal(await page.locator(".drawer .row").count(), 0);
    assert.deepEqual(
      messages.filter((m) => m.startsWith("pageerror")),
      [],
    );
    await context.close();
  });

  it("counts a 300 ms block of the page's thread as a stall and lowers the tier", async () => {
    const { context, page } = await open();
    await page.clock.runFor(3000);
    let bar = await statusBar(page);
    assert.deepEqual([bar.tier, bar.stalls], ["silky", "0 stalls"]);

    // Jumping the clock without running anything in between is what a busy
    // thread looks like from inside the page: every timer and frame runs late.
    await page.clock.fastForward(300);
    await page.clock.runFor(3000);
    bar = await statusBar(page);
    assert.equal(bar.stalls, "1 stalls");
    assert.notEqual(bar.tier, "silky");
    assert.ok(Number(bar.score) < 92, bar.score);
    const colours = {
      smooth: "rgb(77, 171, 247)",
      sticky: "rgb(251, 191, 36)",
      hitching: "rgb(249, 115, 22)",
      cooked: "rgb(239, 68, 68)",
    };
    assert.equal(bar.nameColour, colours[bar.tier]);
    assert.equal(bar.dotColour, colours[bar.tier]);
    assert.equal(bar.name, bar.tier);

    await page.getByRole("button", { name: "Diagnostics" }).click();
    const rows = await drawer(page);
    assert.equal(rows.Stalls, "1");
    assert.ok(Number(rows["Max Stall"].replace("ms", "")) > 50, rows["Max Stall"]);
    assert.equal(rows.Spikes, "1");
    await context.close();
  });

  it("keeps the last good system figures when a poll fails, and shows unknown ones as dashes", async () => {
    const { context, page, messages } = await open();
    await page.clock.runFor(1100);
    await page.evaluate(() => {
      globalThis.__fakeHost.metricsError = "metrics unavailable";
    });
    await page.clock.runFor(1000);
    await page.getByRole("button", { name: "Diagnostics" }).click();
    let rows = await drawer(page);
    assert.deepEqual([rows.CPU, rows.RAM, rows.Used], ["13%", "63%", "10.0GB"]);
    assert.ok(messages.some((m) => m.includes('[velix ipc] invoke "get_system_metrics" failed')));

    await page.evaluate(() => {
      const host = globalThis.__fakeHost;
      host.metricsError = null;
      host.systemMetrics = {
        cpu_usage: null,
        memory_used_mb: 0,
        memory_total_mb: 0,
        memory_percent: 0,
      };
    });
    await page.clock.runFor(1000);
    rows = await drawer(page);
    assert.deepEqual([rows.CPU, rows.RAM, rows.Used], ["—", "0%", "—"]);
    await context.close();
  });
});
