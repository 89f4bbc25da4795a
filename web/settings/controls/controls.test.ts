import { describe, expect, it } from "vitest";
import { formatSliderValue } from "./format";
import { bundleIcon, FILLED_ICONS, ICONS } from "./icons";

describe("slider value text", () => {
  it.each([
    [23.7, 1, "24"],
    [4, 0.5, "4.00"],
    [0.35, 0.05, "0.35"],
    [-0.4, 1, "0"],
    [-57.5, 1, "-57"],
    [120, 15, "120"],
  ])("%d with step %d shows %s", (value, step, text) => {
    expect(formatSliderValue(value, step)).toBe(text);
  });

  it("uses step 1 when none is given", () => {
    expect(formatSliderValue(2.5)).toBe("3");
  });
});

describe("icons", () => {
  it("has the 44 icons, eight of them filled", () => {
    expect(Object.keys(ICONS)).toHaveLength(44);
    expect([...FILLED_ICONS].sort()).toEqual(
      ["burst", "circle-filled", "cross", "diamond", "flame", "heart", "star", "zap"].sort(),
    );
    for (const paths of Object.values(ICONS)) {
      for (const d of paths) expect(d).toMatch(/^M[-\d.]/);
    }
  });

  it.each([
    ["comet", "void", "comet"],
    ["🎲", "ethereal", "circle"],
    ["🎲", "organic", "leaf"],
    ["🎲", "aggressive", "triangle"],
    ["🎲", "void", "circle-filled"],
    ["🎲", "minimal", "diamond"],
    ["🎲", "cyber", "hexagon"],
    ["🎲", "luminous", "star"],
    ["🎲", "chaotic", "burst"],
    ["🎲", "cosmic", "sparkles"],
    ["constructor", "toString", "sparkles"],
  ])("a bundle with icon %s and energy %s shows %s", (icon, energy, shown) => {
    expect(bundleIcon(icon, energy)).toBe(shown);
  });
});
