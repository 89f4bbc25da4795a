// Shared set-up for the overlay page tests and the benchmark: build the page,
// serve the build on a loopback port, and open it in headless Chromium with a
// fake host bridge and (optionally) Playwright's controlled clock.
import { createReadStream } from "node:fs";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const webRoot = resolve(fileURLToPath(new URL("../..", import.meta.url)));

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Builds the overlay page on its own into a private directory, so concurrent
// builds of the other page (or of web/dist) cannot interfere. VELIX_WEB_DIST
// points at an existing build instead.
export async function buildOverlay() {
  return buildPage("overlay", "overlay.html", []);
}

// The settings page needs the Svelte plugin the overlay page does without.
export async function buildSettings() {
  const { svelte } = await import("@sveltejs/vite-plugin-svelte");
  return buildPage("settings", "index.html", [svelte()]);
}

async function buildPage(name, html, plugins) {
  if (process.env.VELIX_WEB_DIST) {
    return { dir: resolve(process.env.VELIX_WEB_DIST), cleanup: async () => {} };
  }
  const { build } = await import("vite");
  const dir = await mkdtemp(join(tmpdir(), `velix-${name}-build-`));
  await build({
    configFile: false,
    root: webRoot,
    base: "/",
    logLevel: "error",
    plugins,
    // The page tests and benchmarks drive the test build's pages.
    define: { __VELIX_TEST_HOOKS__: "true" },
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0,
      reportCompressedSize: false,
      rollupOptions: { input: { [name]: join(webRoot, html) } },
    },
  });
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Builds the given pages (names → paths under web/) with the Svelte plugin into
// a private directory, like buildOverlay.
export async function buildPages(inputs) {
  const { build } = await import("vite");
  const { svelte } = await import("@sveltejs/vite-plugin-svelte");
  const dir = await mkdtemp(join(tmpdir(), "velix-pages-build-"));
  const input = Object.fromEntries(
    Object.entries(inputs).map(([name, path]) => [name, join(webRoot, path)]),
  );
  await build({
    configFile: false,
    root: webRoot,
    base: "/",
    logLevel: "error",
    plugins: [svelte({ configFile: join(webRoot, "svelte.config.js") })],
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0,
      reportCompressedSize: false,
      rollupOptions: { input },
    },
  });
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Builds one fixture page (tests/pages/fixtures/<name>.html), serves it and
// opens it in Chromium, waiting for the global `ready` the fixture sets.
// `close` takes down all of it, as does a failure on the way.
export async function openFixture(name, ready, { viewport } = {}) {
  const path = `tests/pages/fixtures/${name}.html`;
  const parts = [];
  const close = async () => {
    for (const part of parts.reverse()) await part();
  };
  try {
    const build = await buildPages({ [name]: path });
    parts.push(build.cleanup);
    const server = await serve(build.dir);
    parts.push(server.close);
    const browser = await launch();
    parts.push(() => browser.close());
    const page = await browser.newPage(viewport ? { viewport } : {});
    await page.goto(`${server.url}/${path}`);
    await page.waitForFunction((g) => globalThis[g] !== undefined, ready);
    return { page, close };
  } catch (error) {
    await close();
    throw error;
  }
}

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

export async function serve(dir) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = normalize(join(root, path === "/" ? "overlay.html" : path));
    if (!file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const info = await stat(file);
      if (!info.isFile()) throw new Error("not a file");
      res.writeHead(200, {
        "content-type": MIME[extname(file)] ?? "application/octet-stream",
        "cache-control": "no-store",
      });
      createReadStream(file).pipe(res);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.VELIX_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

// Runs in the page before any of its scripts. `host` configures the fake
// bridge; every request is recorded in `__hostLog`, every 2D-context call is
// counted in `__ctxCalls`.
function installFakeHost(host) {
  const log = [];
  globalThis.__hostLog = log;
  const counts = {};
  globalThis.__ctxCalls = counts;
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const desc = Object.getOwnPropertyDescriptor(proto, name);
    if (!desc || typeof desc.value !== "function" || name === "constructor") continue;
    const original = desc.value;
    proto[name] = function (...args) {
      counts[name] = (counts[name] ?? 0) + 1;
      return original.apply(this, args);
    };
  }
  if (!host) return;
  const state = { ...host };
  globalThis.__fakeHost = state;
  globalThis.__VELIX_HOST__ = {
    label: state.label ?? "overlay",
    request(text) {
      const msg = JSON.parse(text);
      log.push(msg);
      const reply = (value) => Promise.resolve(JSON.stringify(value ?? null));
      if (msg.kind === "invoke") {
        switch (msg.cmd) {
          case "get_overlay_snapshot":
            if (state.snapshotError) return Promise.reject(state.snapshotError);
            return reply(state.snapshot ?? { enabled: true, revision: 1, settings: null });
          case "get_system_metrics":
            if (state.metricsError) return Promise.reject(state.metricsError);
            return reply(
              state.systemMetrics ?? {
                cpu_usage: 0,
                memory_used_mb: 0,
                memory_total_mb: 0,
                memory_percent: 0,
              },
            );
          case "overlay_renderer_heartbeat":
          case "repair_overlay":
          case "broadcast_settings":
            return reply(null);
          case "set_overlay_enabled": {
            // `holdOverlay` keeps the answer back until the test calls
            // __answerOverlay(); `overlayError` rejects the call.
            if (state.overlayError) return Promise.reject(state.overlayError);
            const answer = () => {
              state.overlayEnabled = msg.args.enabled;
              return JSON.stringify({
                enabled: msg.args.enabled,
                revision: 1,
                windows: [],
                errors: [],
              });
            };
            if (!state.holdOverlay) return Promise.resolve(answer());
            return new Promise((ok) => {
              (globalThis.__heldOverlay ??= []).push(() => ok(answer()));
            });
          }
          // Start at login: `autostart` is the entry on disk; `autostartError`
          // rejects a write.
          case "get_autostart":
            return reply({ enabled: state.autostart === true });
          case "set_autostart":
            if (state.autostartError) return Promise.reject(state.autostartError);
            state.autostart = msg.args.enabled;
            return reply({ enabled: state.autostart });
          // The Behavior card: `openApps` are the applications open now,
          // `hotkeyStatus` what the host says about the key combination.
          case "list_app_classes":
            return reply({ classes: state.openApps ?? [] });
          case "get_hotkey_status":
            return reply(
              state.hotkeyStatus ?? { hotkey: "Ctrl+Alt+Shift+T", registered: true, error: "" },
            );
          // The System card: `gnomeExtension` is what GNOME Shell says about the
          // Velix extension (absent: not a GNOME session); enabling takes effect
          // on the next read, as in the shell.
          case "get_gnome_extension":
            if (state.gnomeEnabling) state.gnomeExtension.enabled = true;
            return reply(state.gnomeExtension ?? { gnome: false });
          // `pointerSource` is where the host's pointer comes from.
          case "get_pointer_source":
            return reply(state.pointerSource ?? { source: "X11", restsOverNativeWindows: false });
          // `sessionKind`: "x11" unless a test says "wayland"; `hotkeyGlobal`:
          // everywhere but in a Wayland session unless a test says otherwise.
          case "get_session_kind":
            return reply({
              kind: state.sessionKind ?? "x11",
              hotkeyGlobal: state.hotkeyGlobal ?? state.sessionKind !== "wayland",
            });
          case "enable_gnome_extension":
            if (!state.gnomeExtension) return Promise.reject("not a GNOME Wayland session");
            state.gnomeEnabling = true;
            return reply(state.gnomeExtension);
          default:
            return Promise.reject(`command ${msg.cmd} not found`);
        }
      }
      if (msg.kind === "emit") return reply(null);
      if (msg.kind === "window") {
        switch (msg.op) {
          case "outerPosition":
            return reply(state.position ?? { x: 0, y: 0 });
          case "scaleFactor":
            return reply(state.scaleFactor ?? 1);
          case "innerSize":
            return reply(state.innerSize ?? { width: innerWidth, height: innerHeight });
          case "currentMonitor":
            return reply(state.monitor ?? null);
          case "setSize":
          case "minimize":
          case "close":
          case "startDragging":
            return reply(null);
          default:
            return Promise.reject(`window operation ${msg.op} not allowed`);
        }
      }
      return Promise.reject("bad request");
    },
  };
}

function seedRandom(seed) {
  let a = seed >>> 0;
  Math.random = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Opens the overlay page (`host` null runs it as in a plain browser) on a
// paused clock: running with real time, frames would
// fire between a test's steps at whatever pace the machine has. Paused at one
// minute, it starts there however long the pause took to arrive.
export function openOverlay(browser, url, opts = {}) {
  return openPage(browser, url, "overlay.html", { pauseAt: 60_000, ...opts });
}

// Opens a built page at `path` with the same fake host, clock and random sequence.
export async function openPage(browser, url, path, opts = {}) {
  const context = await browser.newContext({
    viewport: opts.viewport ?? { width: 400, height: 300 },
    deviceScaleFactor: opts.deviceScaleFactor ?? 1,
  });
  const page = await context.newPage();
  const messages = [];
  page.on("console", (m) => messages.push(m.text()));
  page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
  if (opts.clock !== false) await page.clock.install({ time: 0 });
  // An installed clock still follows real time; a paused one moves only when
  // the test moves it.
  if (opts.pauseAt !== undefined) await page.clock.pauseAt(opts.pauseAt);
  // Particles and effects draw on Math.random: a fixed sequence keeps every run's
  // picture the same.
  await page.addInitScript(seedRandom, opts.seed ?? 1);
  await page.addInitScript(installFakeHost, opts.host === undefined ? {} : opts.host);
  if (opts.init) await page.addInitScript(opts.init);
  await page.goto(`${url}/${path}`);
  return { context, page, messages };
}

// Opens the settings page with `storage` (key → record) already in local
// storage. The clock is installed, so the page's timers run only when the test
// moves it. The decoration stands still unless `opts.motion` is true.
export async function openSettings(browser, url, opts = {}) {
  const context = await browser.newContext({
    viewport: opts.viewport ?? { width: 960, height: 650 },
    reducedMotion: opts.motion ? "no-preference" : "reduce",
  });
  const page = await context.newPage();
  const messages = [];
  page.on("console", (m) => messages.push(m.text()));
  page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
  // Paused: no timer fires unless the test moves the clock. The clock runs until
  // it is paused, so the pause lies well ahead of however long a loaded machine
  // takes between the two calls; no page is loaded yet, so nothing fires.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(3_600_000);
  await page.addInitScript(seedRandom, opts.seed ?? 1);
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem("velix-seeded")) return;
    sessionStorage.setItem("velix-seeded", "1");
    for (const [key, value] of Object.entries(entries)) {
      localStorage.setItem(key, JSON.stringify(value));
    }
  }, opts.storage ?? {});
  await page.addInitScript(installFakeHost, { label: "main", ...opts.host });
  if (opts.init) await page.addInitScript(opts.init);
  await page.goto(`${url}/index.html`);
  return { context, page, messages };
}

export function dispatch(page, event, payload) {
  return page.evaluate(([e, p]) => globalThis.__velixDispatch?.(e, p), [event, payload]);
}

export function hostLog(page) {
  return page.evaluate(() => globalThis.__hostLog);
}

export function ctxCalls(page) {
  return page.evaluate(() => ({ ...globalThis.__ctxCalls }));
}

// RGBA of the backing-store pixel at (x, y) and the number of non-clear pixels.
export function pixelAt(page, x, y) {
  return page.evaluate(
    ([px, py]) => {
      // Out of the document where the host presents the frames.
      const c = globalThis.__overlayCanvas ?? document.getElementById("overlay-canvas");
      return Array.from(c.getContext("2d").getImageData(px, py, 1, 1).data);
    },
    [x, y],
  );
}

export function paintedPixels(page, rect) {
  return page.evaluate((r) => {
    const c = globalThis.__overlayCanvas ?? document.getElementById("overlay-canvas");
    const box = r ?? { x: 0, y: 0, width: c.width, height: c.height };
    const data = c.getContext("2d").getImageData(box.x, box.y, box.width, box.height).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) n++;
    return n;
  }, rect ?? null);
}
