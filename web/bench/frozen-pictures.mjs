// Writes pictures of frozen trail copies (afterimages, echoes) stroked one by
// one and drawn as a stack, with their difference four times as strong, side
// by side. Run from web/: node bench/frozen-pictures.mjs [directory]
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { CASES } from "../tests/pages/fixtures/frozen-cases.mjs";
import { openFixture } from "../tests/pages/harness.mjs";

// The cases of the page test to draw, and the file each goes to.
const PICTURES = {
  "afterimages-moving": "twenty copies a frame apart",
  "echoes-moving": "three echoes half a second apart",
  "afterimages-turning-back": "a trail that turns back on itself",
};

const dir = process.argv[2] ?? "frozen-pictures";
await mkdir(dir, { recursive: true });
const { page, close } = await openFixture("frozen-compare", "__frozenPictures");
try {
  for (const [name, caseName] of Object.entries(PICTURES)) {
    const c = CASES.find((k) => k.name === caseName);
    const url = await page.evaluate((k) => globalThis.__frozenPictures({ alpha: 0.15, ...k }), c);
    const file = join(dir, `${name}.png`);
    await writeFile(file, Buffer.from(url.split(",")[1], "base64"));
    console.log(file);
  }
} finally {
  await close();
}
