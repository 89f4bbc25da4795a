import { describe, expect, it } from "vitest";
import type { TrailConfig } from "../../shared/settings";
import { bundleTable, type BundleTrail } from "./bundles";
import { PRESET_ENERGIES, presetByKey, presetTable, type Preset } from "./presets";
import { expectValidTrail } from "./test-support";

// prettier-ignore
const NAMES_BY_COUNT: Record<number, string[]> = {
  1: ["Nebula Solo", "Lightning Solo", "Ghost Solo", "Neon Solo", "Sakura Solo", "Comet Solo", "Starforge Solo", "Deep Ocean Solo"],
  2: ["Ethereal Duo", "Aggressive Twin", "Minimalist Void", "Plasma Duo", "Firefly Nexus", "Aurora Pulsar", "Deep Sea Bioluminescence", "Ghost in the Machine", "Solar Eclipse", "Whispering Sparks", "Crystal Fire", "Quantum Ghost", "Sakura Storm", "Magnetic Heart", "Wandering Comet", "Pulsar Whisper", "Frozen Lightning", "Tidal Echo", "Ember & Tether", "Tethered Galaxy"],
  3: ["Cosmic Trinity", "Organic Flow", "Starship Command", "Shockwave Trio", "Wandering Spirits", "Elemental Trinity", "Ghost Galaxy", "Cyber Organism", "Storm Chaser", "Breathing Cosmos", "Void Walker", "Quantum Garden", "Tidal Resonance", "Spectral Dawn", "Thunder Plains", "Frozen Abyss", "Phoenix Rising", "Spiral Nexus", "Ember Constellation", "Aurora Spiral"],
  4: ["Magnetic Constellation", "Chaotic Quartet", "Cyber Neon Overload", "Wild Experimental", "Spectral Quartet", "Cosmic Awakening", "Apocalypse", "Zen Garden", "Neon Jungle", "Cosmic Forge", "Deep Space Expedition", "Electric Symphony", "Living Void", "Prism Quartet", "Magnetic Storm", "Abyssal Light", "Time Dilation", "Winter Solstice", "Sakura Eclipse", "Nexus Protocol"],
};

// The fields a bundle may change on its preset's settings, besides the name.
const CHANGEABLE = ["colorPrimary", "colorSecondary", "gravityWell", "idleOrbitSpeed"];

// A record's fields other than those a bundle may change, in a fixed order.
function fixedPart(record: object): string {
  const keys = Object.keys(record)
    .filter((k) => k !== "name" && !CHANGEABLE.includes(k))
    .sort();
  return JSON.stringify(keys.map((k) => [k, (record as Record<string, unknown>)[k]]));
}

const presetsByFixedPart = new Map<string, Preset[]>();
for (const p of presetTable) {
  const key = fixedPart(p.settings);
  presetsByFixedPart.set(key, [...(presetsByFixedPart.get(key) ?? []), p]);
}

// The preset a bundle trail was built from, found by comparing every field it
// may not change.
function sourceOf(trail: BundleTrail): Preset {
  const matches = presetsByFixedPart.get(fixedPart(trail)) ?? [];
  expect(
    matches.map((p) => p.key),
    `source of ${trail.name}`,
  ).toHaveLength(1);
  return matches[0];
}

function recoloured(trail: BundleTrail): boolean {
  const preset = sourceOf(trail);
  return (
    trail.colorPrimary !== preset.settings.colorPrimary ||
    trail.colorSecondary !== preset.settings.colorSecondary
  );
}

function expected(key: string, changes: Partial<TrailConfig> = {}): Partial<TrailConfig> {
  const preset = presetByKey(key);
  return { name: preset?.name, ...preset?.settings, ...changes };
}

describe("bundles", () => {
  it("has 68 bundles: 8 of one trail and 20 each of two, three and four, in picker order", () => {
    expect(bundleTable.map((b) => b.name)).toEqual([
      ...NAMES_BY_COUNT[1],
      ...NAMES_BY_COUNT[2],
      ...NAMES_BY_COUNT[3],
      ...NAMES_BY_COUNT[4],
    ]);
    for (const b of bundleTable) {
      expect(NAMES_BY_COUNT[b.trailCount]).toContain(b.name);
      expect(b.trails).toHaveLength(b.trailCount);
    }
  });

  it("gives every bundle one emoji, an energy and a description, and its trails distinct names", () => {
    const graphemes = new Intl.Segmenter("en", { granularity: "grapheme" });
    for (const b of bundleTable) {
      expect([...graphemes.segment(b.icon)], b.name).toHaveLength(1);
      expect([...PRESET_ENERGIES, "cosmic", "experimental"]).toContain(b.energy);
      expect(b.description.length).toBeGreaterThan(10);
      expect(new Set(b.trails.map((t) => t.name)).size, b.name).toBe(b.trailCount);
    }
    const energies = new Set(bundleTable.map((b) => b.energy));
    expect(energies).toContain("cosmic");
    expect(energies).toContain("experimental");
  });

  it("builds every trail from one preset, changing only its name, colours, well or idle speed", () => {
    for (const b of bundleTable) {
      for (const t of b.trails) {
        expectValidTrail(t);
        expect(t.name?.trim()).toBeTruthy();
        sourceOf(t);
      }
    }
  });

  it("recolours a trail in 35 of the 60 bundles of two or more trails", () => {
    const multi = bundleTable.filter((b) => b.trailCount > 1);
    expect(multi).toHaveLength(60);
    expect(multi.filter((b) => b.trails.some(recoloured))).toHaveLength(35);
  });

  it("builds the single-trail bundles from their presets under the presets' names", () => {
    const keys = bundleTable
      .filter((b) => b.trailCount === 1)
      .map((b) => b.trails[0])
      .map((t) => [sourceOf(t).key, t.name === sourceOf(t).name, recoloured(t)]);
    expect(keys).toEqual(
      [
        "nebulaWhisper",
        "lightningArc",
        "ghostDrift",
        "neonRazor",
        "sakuraDrift",
        "cometStrike",
        "starforgePulse",
        "deepOcean",
      ].map((k) => [k, true, false]),
    );
  });

  it.each([
    [
      "Nebula Solo",
      "🌌",
      "ethereal",
      "A single cosmic mist trailing your every move",
      [expected("nebulaWhisper")],
    ],
    [
      "Magnetic Constellation",
      "🌠",
      "cyber",
      "Repelling trails forming a living star map",
      [
        expected("magneticDuo", { name: "Magnetic Cyan" }),
        expected("constellationMap", { name: "Constellation" }),
        expected("cometStrike"),
        expected("idleOrbiter"),
      ],
    ],
    [
      "Spectral Quartet",
      "🔮",
      "ethereal",
      "Four ghostly echoes with edge glow and pulse",
      [
        expected("ghostTrail"),
        expected("heartbeat"),
        expected("nebulaWhisper"),
        expected("ghostTrail", {
          name: "Ghost Trail II",
          colorPrimary: "#a78bfa",
          colorSecondary: "#22d3ee",
        }),
      ],
    ],
    [
      "Pulsar Whisper",
      "💫",
      "ethereal",
      "Breathing neutron star wrapped in cosmic mist",
      [
        expected("pulsarCore", { gravityWell: false }),
        expected("nebulaWhisper", { colorPrimary: "#22d3ee" }),
      ],
    ],
    [
      "Nexus Protocol",
      "🕸️",
      "cyber",
      "Four linked nodes with tethered anchors and cross-sync",
      [
        expected("nexusWeb", { name: "Nexus Alpha" }),
        expected("nexusWeb", { name: "Nexus Beta", colorPrimary: "#6366f1" }),
        expected("nexusWeb", { name: "Nexus Gamma", colorPrimary: "#a855f7" }),
        expected("nexusWeb", { name: "Nexus Delta", colorPrimary: "#ec4899" }),
      ],
    ],
    [
      "Spiral Nexus",
      "🌀",
      "organic",
      "Spiral dancers linked in a living web of energy",
      [
        expected("spiralDancer"),
        expected("spiralDancer", {
          name: "Spiral Dancer II",
          colorPrimary: "#22d3ee",
          idleOrbitSpeed: 1.6,
        }),
        expected("nexusWeb", { name: "Nexus Link", colorPrimary: "#ec4899" }),
      ],
    ],
  ] as const)("%s is built exactly as given", (name, icon, energy, description, trails) => {
    const bundle = bundleTable.find((b) => b.name === name);
    expect(bundle).toEqual({ name, description, icon, energy, trailCount: trails.length, trails });
  });
});
