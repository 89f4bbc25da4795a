import { describe, expect, it } from "vitest";
import { mixColors, parseHex, toRgbTriple } from "./colour";
import { DEFAULT_TRAIL } from "./settings";
import { applyHueShift, trailColor, velocityColor, type ColourConfig } from "./colour-modes";

const base: ColourConfig = {
  colorMode: "static",
  colorPrimary: "#00ffc8",
  colorSecondary: "#7c3aed",
  colorTertiary: "#ec4899",
  colorCycling: false,
  colorCycleSpeed: 2,
};

describe("velocityColor", () => {
  it.each([
    [0, "#00ffc8"],
    [-250, "#4dabf7"],
    [250, "#4dabf7"],
    [400, mixColors("#4dabf7", "#fbbf24", 0.5)],
    [550, "#fbbf24"],
    [850, "#ff00ff"],
    [5000, "#ff00ff"],
  ])("%d px/s → %s", (speed, colour) => {
    expect(velocityColor(speed)).toBe(colour);
  });
});

describe("trailColor", () => {
  it.each([
    ["rainbow", 0, 0, "hsl(0, 85%, 62%)"],
    ["rainbow", 0, 2, "hsl(90, 85%, 62%)"],
    ["rainbow", 1000, 1, "hsl(107.5, 85%, 62%)"],
    ["rainbow", 5760, 0, "hsl(0, 85%, 62%)"],
    ["static", 1234, 3, "#00ffc8"],
    ["no-such-mode", 1234, 3, "#00ffc8"],
    ["velocity", 1234, 3, "#4dabf7"],
    ["gradient", 0, 0, mixColors("#00ffc8", "#7c3aed", 0.5)],
    ["palette", 0, 0, mixColors("#7c3aed", "#ec4899", 0.5)],
  ])("%s at t=%d slot %d → %s (speed 250)", (mode, t, slot, expected) => {
    expect(trailColor({ ...base, colorMode: mode }, 250, t, slot)).toBe(expected);
  });

  it("runs the time-based modes at the cycle speed only when cycling is on", () => {
    const rainbow = { ...base, colorMode: "rainbow", colorCycleSpeed: 3 };
    expect(trailColor(rainbow, 0, 1600, 0)).toBe("hsl(100, 85%, 62%)");
    expect(trailColor({ ...rainbow, colorCycling: true }, 0, 1600, 0)).toBe("hsl(300, 85%, 62%)");
  });

  it("swings static up to 30 % and velocity up to half way towards the secondary colour", () => {
    const peak = (Math.PI / 2) * 700; // sin = 1 for slot 0 at k = 1
    const cyclingStatic = { ...base, colorCycling: true, colorCycleSpeed: 1 };
    expect(trailColor(cyclingStatic, 0, peak, 0)).toBe(mixColors("#00ffc8", "#7c3aed", 0.3));
    const cyclingVelocity = { ...cyclingStatic, colorMode: "velocity" };
    const velocityPeak = (Math.PI / 2) * 1000;
    expect(trailColor(cyclingVelocity, 0, velocityPeak, 2)).toBe(
      mixColors("#00ffc8", "#7c3aed", 0.5),
    );
  });

  it("keeps pulse between 35 % brightness and a 40 % share of the secondary colour", () => {
    const pulse = {
      ...base,
      colorMode: "pulse",
      colorPrimary: "#ffffff",
      colorSecondary: "#000000",
    };
    const samples = Array.from({ length: 400 }, (_, i) => trailColor(pulse, 0, i * 7.3, i % 4));
    for (const text of samples) {
      const m = /^rgb\((\d+), (\d+), (\d+)\)$/.exec(text);
      expect(m).not.toBeNull();
      // White mixed with at most 40 % black is at least 153; dimmed to 35 % that is 54.
      expect(Number(m?.[1])).toBeGreaterThanOrEqual(Math.round(153 * 0.35));
    }
    // sin = -1: no secondary share and 35 % brightness.
    const trough = ((3 * Math.PI) / 2) * 400;
    expect(trailColor(pulse, 0, trough, 0)).toBe("rgb(89, 89, 89)");
    // sin = 1: 40 % black mixed in, full brightness.
    expect(trailColor(pulse, 0, (Math.PI / 2) * 400, 0)).toBe("rgb(153, 153, 153)");
  });

  it("uses the default record's colours in static mode", () => {
    expect(trailColor(DEFAULT_TRAIL, 0, 0, 0)).toBe("#00ffc8");
  });
});

describe("applyHueShift", () => {
  it.each([
    ["#ff0000", 0, "#ff0000"],
    ["rgb(1, 2, 3)", 0, "rgb(1, 2, 3)"],
    ["#ff0000", 120, "hsl(120, 100%, 50%)"],
    ["#FF0000", 360, "hsl(0, 100%, 50%)"],
    ["#00ff00", 300, "hsl(60, 100%, 50%)"],
    ["#808080", 45, "hsl(45, 0%, 50%)"],
    ["rgb(0, 0, 255)", 90, "hsl(330, 100%, 50%)"],
    ["rgb(255, 255, 255)", 10, "hsl(10, 0%, 100%)"],
    ["hsl(350, 85%, 62%)", 20, "hsl(10, 85%, 62%)"],
    ["hsl(107.5, 85%, 62%)", 0.5, "hsl(108, 85%, 62%)"],
    ["hsl(1.1368683772161603e-13, 85%, 62%)", 30, "hsl(30.000000000000114, 85%, 62%)"],
    ["rgb(10, 20)", 30, "rgb(10, 20)"],
    ["rgb(1.5, 2, 3)", 30, "rgb(1.5, 2, 3)"],
    ["hsl(x, 1%, 2%)", 30, "hsl(x, 1%, 2%)"],
    ["tomato", 30, "tomato"],
  ])("%s by %d → %s", (text, degrees, expected) => {
    expect(applyHueShift(text, degrees)).toBe(expected);
  });

  it("turns red by 120 into a text that resolves to pure green", () => {
    expect(toRgbTriple(applyHueShift("#ff0000", 120))).toBe("0, 255, 0");
  });

  it.each(["#7c3aed", "#ec4899", "#00ffc8", "rgb(12, 200, 90)"])(
    "keeps %s visibly the same after a full turn",
    (text) => {
      const shifted = applyHueShift(text, 360);
      expect(shifted.startsWith("hsl(")).toBe(true);
      const expected = text.startsWith("#")
        ? Object.values(parseHex(text))
        : text.slice(4, -1).split(", ").map(Number);
      const actual = toRgbTriple(shifted).split(", ").map(Number);
      // Whole-percent saturation and lightness cost at most a few steps per channel.
      actual.forEach((v, i) => expect(Math.abs(v - expected[i])).toBeLessThanOrEqual(3));
    },
  );
});
