import { describe, expect, it } from "vitest";
import type { TrailConfig } from "../../shared/settings";
import {
  energyAffinity,
  jitterSettings,
  randomBundle,
  randomBundleNames,
  randomPreset,
  rotateHue,
} from "./generators";
import { PRESET_ENERGIES, presetTable, type Preset, type PresetEnergy } from "./presets";
import { expectValidTrail, scriptedRandom, seededRandom } from "./test-support";

const JITTERED = [
  "leashLength",
  "stiffness",
  "damping",
  "gravity",
  "turbulence",
  "particleCount",
  "orbRadius",
  "glowIntensity",
  "bloomStrength",
  "trailLength",
  "trailWidth",
  "colorCycleSpeed",
];
const COLOURS = ["colorPrimary", "colorSecondary", "colorTertiary"];

// Records every value a source hands out.
function recording(source: () => number): { random: () => number; draws: number[] } {
  const draws: number[] = [];
  return {
    draws,
    random: () => {
      const r = source();
      draws.push(r);
      return r;
    },
  };
}

function presetNamed(name: string | undefined): Preset {
  const preset = presetTable.find((p) => `${p.name} ✦` === name);
  if (!preset) throw new Error(`no preset behind ${name}`);
  return preset;
}

// The jittered numbers lie within ±15 % of the preset's; everything else but
// the colours and the name is the preset's own. Checked in plain code and
// asserted once, as this runs for thousands of records.
function expectJittered(result: Partial<TrailConfig>, preset: Preset): void {
  expect(Object.keys(result).sort()).toEqual([...Object.keys(preset.settings), "name"].sort());
  const wrong: string[] = [];
  for (const [field, value] of Object.entries(preset.settings)) {
    const got = result[field as keyof TrailConfig];
    if (JITTERED.includes(field) && typeof value === "number") {
      const ratio = value === 0 ? (got === 0 ? 1 : NaN) : (got as number) / value;
      if (!(ratio >= 0.85 - 1e-9 && ratio <= 1.15 + 1e-9)) wrong.push(`${field}: ${String(got)}`);
    } else if (!COLOURS.includes(field) && got !== value) {
      wrong.push(`${field}: ${String(got)}`);
    }
  }
  expect(wrong, preset.key).toEqual([]);
}

describe("rotateHue", () => {
  it.each([
    ["#ffffff", 0, "#ffffff"],
    ["#ffffff", 137, "#ffffff"],
    ["#000000", -30, "#000000"],
    ["#808080", 200, "#808080"],
    ["#ff0000", 120, "#00ff00"],
    ["#ff0000", 240, "#0000ff"],
    ["#ff0000", -30, "#ff0080"],
    ["#ff0000", 360, "#ff0000"],
    ["#FF0000", 60, "#ffff00"],
    ["#00ffc8", 0, "#00ffc8"],
    ["#a855f7", 720, "#a855f7"],
    ["red", 90, "red"],
  ])("turns %s by %i° to %s", (hex, degrees, expected) => {
    expect(rotateHue(hex, degrees)).toBe(expected);
  });

  it("comes back to the colour after a full turn in steps", () => {
    for (const swatch of ["#a855f7", "#22d3ee", "#fbbf24", "#064e3b"]) {
      let colour = swatch;
      for (let i = 0; i < 3; i++) colour = rotateHue(colour, 120);
      const channels = (c: string) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
      channels(colour).forEach((v, i) =>
        expect(Math.abs(v - channels(swatch)[i])).toBeLessThanOrEqual(2),
      );
    }
  });
});

describe("jitterSettings", () => {
  it.each([
    [0, 0.85],
    [0.5, 1],
    [0.999999, 1.15],
  ])("with r = %f scales the twelve numbers by %f and nothing else", (r, factor) => {
    const input: Partial<TrailConfig> = {
      leashLength: 100,
      gravity: -20,
      particleCount: 0,
      trailLength: 10,
      colorCycleSpeed: 2,
      opacity: 0.5,
      sizeMax: 8,
      colorPrimary: "#ffffff",
    };
    const out = jitterSettings(input, () => r);
    expect(out).not.toBe(input);
    expect(out.leashLength).toBeCloseTo(100 * factor, 4);
    expect(out.gravity).toBeCloseTo(-20 * factor, 4);
    expect(out.particleCount).toBe(0);
    expect(out.trailLength).toBeCloseTo(10 * factor, 4);
    expect(out.colorCycleSpeed).toBeCloseTo(2 * factor, 4);
    expect([out.opacity, out.sizeMax, out.colorPrimary]).toEqual([0.5, 8, "#ffffff"]);
    expect(Object.keys(out)).toEqual(Object.keys(input));
    expect(input.leashLength).toBe(100);
  });
});

describe("randomPreset", () => {
  it("keeps Minimal's zeros, leaves out what it does not set and marks the name", () => {
    const minimalIndex = presetTable.findIndex((p) => p.key === "minimal");
    const result = randomPreset(scriptedRandom([(minimalIndex + 0.5) / 36, 0.9, 0.1, 0.5]));
    expect(result.name).toBe("Minimal ✦");
    expect(result.particleCount).toBe(0);
    expect(result.gravity).toBe(0);
    expect(result).not.toHaveProperty("turbulence");
    expect(result).not.toHaveProperty("enabled");
  });

  it("jitters a preset and turns its colours by base, base + 30 and base + 60", () => {
    for (let seed = 1; seed <= 100; seed++) {
      const { random, draws } = recording(seededRandom(seed));
      const result = randomPreset(random);
      const preset = presetNamed(result.name);
      expectJittered(result, preset);
      expectValidTrail(result);
      const base = draws[draws.length - 1] * 360;
      expect(result.colorPrimary).toBe(rotateHue(preset.settings.colorPrimary ?? "", base));
      expect(result.colorSecondary).toBe(
        rotateHue(preset.settings.colorSecondary ?? "", base + 30),
      );
      expect(result.colorTertiary).toBe(rotateHue(preset.settings.colorTertiary ?? "", base + 60));
    }
  });

  it("reaches every preset", () => {
    const random = seededRandom(7);
    const seen = new Set<string | undefined>();
    for (let i = 0; i < 2000; i++) seen.add(randomPreset(random).name);
    expect(seen.size).toBe(36);
  });
});

describe("randomBundle", () => {
  it.each([1, 2, 3, 4])("with %i trails: different related presets, turned 15° apart", (count) => {
    const energies = new Set<string>();
    for (let seed = 1; seed <= 60; seed++) {
      const { random, draws } = recording(seededRandom(seed * 31 + count));
      const bundle = randomBundle(count, random);
      const energy = bundle.energy as PresetEnergy;
      energies.add(energy);
      expect(PRESET_ENERGIES).toContain(energy);
      expect(bundle).toMatchObject({
        icon: "🎲",
        trailCount: count,
        description: `Random ${count}-trail ${energy} combo — fresh every time`,
      });
      expect(randomBundleNames).toContain(bundle.name);
      expect(bundle.trails).toHaveLength(count);
      const presets = bundle.trails.map((t) => presetNamed(t.name));
      expect(new Set(presets).size).toBe(count);
      // Draws: the energy, one per pick, then the shift.
      const shift = draws[1 + count] * 60 - 30;
      bundle.trails.forEach((trail, i) => {
        const preset = presets[i];
        expect(energyAffinity[energy]).toContain(preset.energy);
        expectJittered(trail, preset);
        expectValidTrail(trail);
        const angle = shift + 15 * i;
        expect(trail.colorPrimary).toBe(rotateHue(preset.settings.colorPrimary ?? "", angle));
        expect(trail.colorSecondary).toBe(rotateHue(preset.settings.colorSecondary ?? "", angle));
        expect(trail.colorTertiary).toBe(preset.settings.colorTertiary);
      });
    }
    expect(energies.size).toBe(8);
  });

  it("keeps its shift between -30° and 30°", () => {
    const low = randomBundle(1, scriptedRandom([0, 0, 0]));
    const high = randomBundle(1, scriptedRandom([0, 0, 0.999999]));
    const first = presetNamed(low.trails[0].name).settings.colorPrimary ?? "";
    expect(low.trails[0].colorPrimary).toBe(rotateHue(first, -30));
    expect(high.trails[0].colorPrimary).toBe(rotateHue(first, 29.99994));
  });

  it("finds at least 11 related presets for every energy", () => {
    for (const energy of PRESET_ENERGIES) {
      const related = presetTable.filter((p) => energyAffinity[energy].includes(p.energy));
      expect(related.length, energy).toBeGreaterThanOrEqual(11);
    }
  });
});
