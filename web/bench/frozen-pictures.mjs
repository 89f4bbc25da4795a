// Writes pictures of frozen trail copies (afterimages, echoes) stroked one by
// one and drawn as a stack, with their difference four times as strong, side
// by side. Run from web/: node bench/frozen-pictures.mjs [directory]
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { buildPages, launch, serve } from "../tests/pages/harness.mjs";

const CASES = {
  "afterimages-moving": {
    path: "loop",
    count: 20,
    length: 256,
    every: 1,
    width: 4,
    scale: 1,
    alpha: 0.15,
  },
  "echoes-moving": {
    path: "loop",
    count: 3,
    length: 256,
    every: 30,
    width: 1.5,
    scale: 1,
    alpha: 0.25,
  },
  "afterimages-turning-back": {
    path: "zigzag",
    count: 20,
    length: 150,
    every: 1,
    width: 5,
    scale: 1,
    alpha: 0.15,
  },
};

const dir = process.argv[2] ?? "frozen-pictures";
await mkdir(dir, { recursive: true });
const build = await buildPages({ "frozen-compare": "tests/pages/fixtures/frozen-compare.html" });
const server = await serve(build.dir);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(`${server.url}/tests/pages/fixtures/frozen-compare.html`);
  await page.waitForFunction(() => globalThis.__frozenPictures !== undefined);
  for (const [name, c] of Object.entries(CASES)) {
    const url = await page.evaluate((k) => globalThis.__frozenPictures(k), c);
    const file = join(dir, `${name}.png`);
    await writeFile(file, Buffer.from(url.split(",")[1], "base64"));
    console.log(file);
  }
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
