import { describe, expect, it } from "vitest";
import { mixColors, parseHex, rgbaString, toRgbTriple } from "./colour";

describe("parseHex", () => {
  it.each([
    ["00ffc8", { r: 0, g: 255, b: 200 }],
    ["#00FFC8", { r: 0, g: 255, b: 200 }],
    ["#7c3aed", { r: 124, g: 58, b: 237 }],
    ["#0f8", { r: 0, g: 255, b: 200 }],
    ["red", { r: 0, g: 255, b: 200 }],
    ["rgb(1, 2, 3)", { r: 0, g: 255, b: 200 }],
    ["#7c3aed ", { r: 0, g: 255, b: 200 }],
    ["##7c3aed", { r: 0, g: 255, b: 200 }],
  ])("%j → %j", (text, rgb) => {
    expect(parseHex(text)).toEqual(rgb);
  });
});

describe("mixColors", () => {
  it.each([
    ["#000000", "#ffffff", 0.5, "#808080"],
    ["#000000", "#ffffff", 2, "#ffffff"],
    ["#000000", "#ffffff", -1, "#000000"],
    ["#000000", "#ffffff", NaN, "#000000"],
    ["#FF0000", "#0000ff", 0.25, "#bf0040"],
    ["#0f8", "#000000", 0, "#00ffc8"],
  ])("%s and %s at %d → %s", (a, b, t, expected) => {
    expect(mixColors(a, b, t)).toBe(expected);
  });
});

it("rgbaString writes comma-and-space separated values", () => {
  expect(rgbaString("#7c3aed", 0.35)).toBe("rgba(124, 58, 237, 0.35)");
  expect(rgbaString("bogus", 1)).toBe("rgba(0, 255, 200, 1)");
});

describe("toRgbTriple", () => {
  it.each([
    ["#ff8000", "255, 128, 0"],
    ["#0f8", "0, 255, 200"],
    ["rgb(12, 34, 56)", "12, 34, 56"],
    ["rgb(300, -4, 100%)", "255, 0, 255"],
    ["rgba(1, 2, 3, 1)", "1, 2, 3"],
    ["rgb(1 2 3 / 100%)", "1, 2, 3"],
    ["hsl(120, 100%, 50%)", "0, 255, 0"],
    ["hsl(0, 85%, 62%)", "240, 76, 76"],
    ["hsl(90, 85%, 62%)", "158, 240, 76"],
    ["hsl(480deg 100% 50%)", "0, 255, 0"],
    ["hsl(0.5turn, 100%, 25%)", "0, 128, 128"],
    ["hsl(1.1368683772161603e-13, 100%, 50%)", "255, 0, 0"],
    ["hsl(0, 0%, 100%)", "255, 255, 255"],
  ])("resolves %j to %j", (text, triple) => {
    expect(toRgbTriple(text)).toBe(triple);
  });

  it.each([
    "hsl(nope)",
    "rgb(1, 2)",
    "hsl(10, 20, 30)",
    "rgb(1, 2, 3 / 1)",
    "rgbx(1, 2, 3)",
    "rgba(1, 2, 3, 0.5)",
    "hsl(1 2% 3% / 50%)",
  ])("gives white for the unresolvable %j", (text) => {
    expect(toRgbTriple(text)).toBe("255, 255, 255");
  });
});
