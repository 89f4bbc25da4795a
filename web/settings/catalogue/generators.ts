// The random generators: a jittered, recoloured preset, and a bundle drawn
// from presets whose energies go together. Every function takes its random
// source (uniform in [0, 1)) so tests can seed it.
import { hslToRgb, rgbToHsl } from "../../shared/colour";
import { TRAIL_SLOTS, type TrailConfig } from "../../shared/settings";
import type { Bundle, BundleTrail } from "./bundles";
import { PRESET_ENERGIES, presetTable, type Preset, type PresetEnergy } from "./presets";

export type RandomSource = () => number;

const JITTERED_FIELDS = [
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
] as const satisfies readonly (keyof TrailConfig)[];

// Scales twelve numbers by ±15 %. Nothing is rounded or clamped: the overlay
// rounds counts itself, and a value a little past a slider's end is harmless.
export function jitterSettings<T extends Partial<TrailConfig>>(
  settings: T,
  random: RandomSource = Math.random,
): T {
  const out: Partial<TrailConfig> = { ...settings };
  for (const field of JITTERED_FIELDS) {
    const value = out[field];
    if (typeof value === "number") out[field] = value * (0.85 + random() * 0.3);
  }
  return out as T;
}

const HEX_COLOUR = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

function toHex(channel: number): string {
  return channel.toString(16).padStart(2, "0");
}

// Turns a colour's hue by `degrees` through HSL. Greys have no hue and come
// back as they were; text that is not a six-digit colour is returned as is.
export function rotateHue(hex: string, degrees: number): string {
  const m = HEX_COLOUR.exec(hex);
  if (!m) return hex;
  const r = parseInt(m[1], 16);
  const g = parseInt(m[2], 16);
  const b = parseInt(m[3], 16);
  const { h, s, l } = rgbToHsl(r, g, b);
  const out = s === 0 ? { r, g, b } : hslToRgb(h + degrees, s, l);
  return `#${toHex(out.r)}${toHex(out.g)}${toHex(out.b)}`;
}

function pick<T>(list: readonly T[], random: RandomSource): T {
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))];
}

export const RANDOM_NAME_MARK = " ✦";

export function randomPreset(random: RandomSource = Math.random): BundleTrail {
  const preset = pick(presetTable, random);
  const settings: BundleTrail = jitterSettings({ ...preset.settings }, random);
  const base = random() * 360;
  if (settings.colorPrimary) settings.colorPrimary = rotateHue(settings.colorPrimary, base);
  if (settings.colorSecondary)
    settings.colorSecondary = rotateHue(settings.colorSecondary, base + 30);
  if (settings.colorTertiary) settings.colorTertiary = rotateHue(settings.colorTertiary, base + 60);
  settings.name = preset.name + RANDOM_NAME_MARK;
  return settings;
}

// For a random bundle, the energies whose presets go with each energy.
export const energyAffinity: Readonly<Record<PresetEnergy, readonly PresetEnergy[]>> = {
  ethereal: ["ethereal", "organic", "luminous", "minimal"],
  aggressive: ["aggressive", "chaotic", "cyber"],
  organic: ["organic", "ethereal", "luminous"],
  cyber: ["cyber", "aggressive", "minimal"],
  chaotic: ["chaotic", "aggressive", "cyber"],
  luminous: ["luminous", "ethereal", "organic"],
  minimal: ["minimal", "ethereal", "cyber"],
  void: ["void", "minimal", "ethereal"],
};

export const randomBundleNames: readonly string[] = [
  "Cosmic Roulette",
  "Void Lottery",
  "Star Scramble",
  "Nebula Shuffle",
  "Quantum Dice",
  "Entropy Spin",
  "Astral Gambit",
  "Photon Scatter",
];

export function randomBundle(count: number, random: RandomSource = Math.random): Bundle {
  const n = Number.isFinite(count) ? Math.min(TRAIL_SLOTS, Math.max(1, Math.round(count))) : 1;
  const energy = pick(PRESET_ENERGIES, random);
  const related = energyAffinity[energy];
  let candidates: Preset[] = presetTable.filter((p) => related.includes(p.energy));
  if (candidates.length < n) candidates = [...presetTable];
  // A partial shuffle: the first n places end up as n different picks.
  for (let i = 0; i < n; i++) {
    const j =
      i + Math.min(candidates.length - i - 1, Math.floor(random() * (candidates.length - i)));
    [candidates[i], candidates[j]] = [candidates[j], candidates[i]];
  }
  const shift = random() * 60 - 30;
  const trails = candidates.slice(0, n).map((preset, i) => {
    const settings: BundleTrail = jitterSettings({ ...preset.settings }, random);
    const angle = shift + 15 * i;
    if (settings.colorPrimary) settings.colorPrimary = rotateHue(settings.colorPrimary, angle);
    if (settings.colorSecondary)
      settings.colorSecondary = rotateHue(settings.colorSecondary, angle);
    settings.name = preset.name + RANDOM_NAME_MARK;
    return settings;
  });
  return {
    name: pick(randomBundleNames, random),
    description: `Random ${n}-trail ${energy} combo — fresh every time`,
    icon: "🎲",
    energy,
    trailCount: n,
    trails,
  };
}
