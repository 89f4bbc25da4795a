// What one settings-store action costs, with its storage write and observer
// calls: in node with an in-memory storage, and in headless Chromium with the
// page's real localStorage. A slider drag calls setTrail at display rate, so
// this has to stay far below a frame. Run: cd web && node bench/store-bench.mjs [actions]
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launch, serve } from "../tests/pages/harness.mjs";

const actions = Number(process.argv[2] ?? 20000);
const webRoot = resolve(fileURLToPath(new URL("..", import.meta.url)));

async function buildModules() {
  const { build } = await import("vite");
  const dir = await mkdtemp(join(tmpdir(), "velix-store-bench-"));
  await build({
    configFile: false,
    root: webRoot,
    logLevel: "error",
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: "es2022",
      minify: true,
      reportCompressedSize: false,
      lib: {
        entry: {
          store: join(webRoot, "settings/store/store.ts"),
          catalogue: join(webRoot, "settings/catalogue.ts"),
        },
        formats: ["es"],
      },
      rollupOptions: { external: ["svelte"] },
    },
  });
  await writeFile(join(dir, "bench.html"), "<!doctype html><title>store bench</title>");
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Runs in node and, serialised, in the page: no closures over this module.
async function measure({ base, n, browserStorage }) {
  const { createSettingsStore } = await import(`${base}/store.js`);
  const { presetTable, bundleTable, randomPreset, randomBundle } = await import(
    `${base}/catalogue.js`
  );
  let storage;
  if (browserStorage) {
    localStorage.clear();
    storage = localStorage;
  } else {
    const items = new Map();
    storage = {
      getItem: (k) => items.get(k) ?? null,
      setItem: (k, v) => void items.set(k, String(v)),
    };
  }
  let sends = 0;
  const store = createSettingsStore({
    storage,
    call: () => Promise.resolve({ enabled: true }),
    fire: () => void sends++,
  });
  // A few observers, as the screens have: each reads what it shows.
  let seen = 0;
  for (let i = 0; i < 4; i++) {
    store.subscribe((s) => {
      seen += s.trails[i].leashLength + s.global.masterScale + (s.canUndo ? 1 : 0);
    });
  }
  const bundle = bundleTable.find((b) => b.trailCount === 4);
  const cases = [
    ["setTrail (slider step)", (i) => store.setTrail(i & 3, { leashLength: 20 + (i % 480) })],
    ["setGlobal", (i) => store.setGlobal({ masterOpacity: (i % 20) / 20 })],
    ["setAllTrails", (i) => store.setAllTrails({ orbRadius: 2 + (i % 48) })],
    ["applyPreset", (i) => store.applyPreset(i & 3, presetTable[i % 36].settings)],
    ["applyBundle (4 trails)", () => store.applyBundle(bundle.trails, 4)],
    ["undo + redo", () => (store.undo(), store.redo())],
    ["randomPreset", () => randomPreset()],
    ["randomBundle(4)", () => randomBundle(4)],
  ];
  // Timed in batches: the page clock is coarse (0.1 ms in Chromium), and a
  // batch's mean is what a drag of that many steps costs per step.
  const batch = 20;
  const results = [];
  for (const [name, run] of cases) {
    for (let i = 0; i < Math.min(2000, n); i++) run(i);
    const count = Math.max(1, Math.floor(n / batch));
    const means = new Float64Array(count);
    let total = 0;
    for (let b = 0; b < count; b++) {
      const t0 = performance.now();
      for (let i = 0; i < batch; i++) run(b * batch + i);
      const spent = performance.now() - t0;
      total += spent;
      means[b] = spent / batch;
    }
    means.sort();
    results.push({
      name,
      mean: total / (count * batch),
      p50: means[Math.floor(count * 0.5)],
      p99: means[Math.floor(count * 0.99)],
      max: means[count - 1],
    });
  }
  return { results, seen, sends };
}

const fmt = (v) => v.toFixed(4).padStart(10);

function print(engine, results) {
  for (const r of results) {
    console.log(
      `${engine.padEnd(9)} ${r.name.padEnd(24)} ${fmt(r.mean)} ${fmt(r.p50)} ${fmt(r.p99)} ${fmt(r.max)}`,
    );
  }
}

const modules = await buildModules();
try {
  console.log(
    `settings store, one action with its storage write and 4 observers, ${actions} runs in batches of 20, ms per action`,
  );
  console.log(
    `load average ${loadavg()
      .map((v) => v.toFixed(1))
      .join(" ")} on ${cpus().length} cores`,
  );
  console.log("engine    action                        mean  batch p50  batch p99  batch max");
  const local = await measure({ base: pathToFileURL(modules.dir).href, n: actions });
  print("node", local.results);

  const server = await serve(modules.dir);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(`${server.url}/bench.html`);
    const remote = await page.evaluate(measure, {
      base: server.url,
      n: actions,
      browserStorage: true,
    });
    print("chromium", remote.results);
  } finally {
    await browser.close();
    await server.close();
  }
  console.log("node: in-memory storage; chromium: the page's localStorage (real writes)");
} finally {
  await modules.cleanup();
}
