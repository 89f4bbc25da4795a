// Writes pictures of frozen trail copies (afterimages, echoes) stroked one by
// one and drawn as a stack, with their difference four times as strong, side
// by side. Run from web/: node bench/frozen-pictures.mjs [directory]
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { CASES } from "../tests/pages/fixtures/frozen-cases.mjs";
import { buildPages, launch, serve } from "../tests/pages/harness.mjs";

// The cases of the page test to draw, and the file each goes to.
const PICTURES = {
  "afterimages-moving": "twenty copies a frame apart",
  "echoes-moving": "three echoes half a second apart",
  "afterimages-turning-back": "a trail that turns back on itself",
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
  for (const [name, caseName] of Object.entries(PICTURES)) {
    const c = CASES.find((k) => k.name === caseName);
    const url = await page.evaluate((k) => globalThis.__frozenPictures({ alpha: 0.15, ...k }), c);
    const file = join(dir, `${name}.png`);
    await writeFile(file, Buffer.from(url.split(",")[1], "base64"));
    console.log(file);
  }
} finally {
  await browser.close();
  await server.close();
  await build.cleanup();
}
