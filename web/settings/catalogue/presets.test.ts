import { describe, expect, it } from "vitest";
import type { TrailConfig } from "../../shared/settings";
import { paletteColors, paletteTable, swatchColors } from "./palettes";
import { PRESET_ENERGIES, presetByKey, presetTable } from "./presets";
import { expectValidTrail } from "./test-support";

// key, name, icon, energy, description, in table order
// prettier-ignore
const TABLE_1 = [
  ["nebulaWhisper", "Nebula Whisper", "🌌", "ethereal", "Soft cosmic mist drifting behind your cursor"],
  ["ghostDrift", "Ghost Drift", "👻", "ethereal", "Barely there — a whisper in the void"],
  ["sakuraDrift", "Sakura Drift", "🌸", "organic", "Gentle cherry blossom petals floating free"],
  ["voidSurge", "Void Surge", "🕳️", "aggressive", "Dark energy ripping through spacetime"],
  ["lightningArc", "Lightning Arc", "⚡", "aggressive", "Crackling bolts of raw electrical fury"],
  ["plasmaFang", "Plasma Fang", "🔱", "aggressive", "Sharp electric plasma cutting through space"],
  ["darkMatter", "Dark Matter", "⚫", "void", "Invisible force — you feel it more than see it"],
  ["crystalLattice", "Crystal Lattice", "💎", "minimal", "Clean geometric precision in ice blue"],
  ["minimal", "Minimal", "·", "minimal", "Just the essential dot — nothing more"],
  ["neonRazor", "Neon Razor", "🔮", "cyber", "Cyberpunk neon slicing through the grid"],
  ["quantumBlur", "Quantum Blur", "🔬", "cyber", "Probabilistic uncertainty at the subatomic level"],
  ["starforgePulse", "Starforge Pulse", "⭐", "luminous", "Golden stellar energy from the heart of a star"],
  ["solarWind", "Solar Wind", "☀️", "luminous", "Warm plasma stream from a nearby sun"],
  ["deepOcean", "Deep Ocean", "🌊", "organic", "Bioluminescent currents from the abyss"],
  ["auroraStream", "Aurora Stream", "🌈", "organic", "Northern lights cascading with your motion"],
  ["chaosEngine", "Chaos Engine", "🌀", "chaotic", "Unhinged particle mayhem across all spectrums"],
  ["emberTrail", "Ember Trail", "🔥", "chaotic", "Dying embers scattering from molten motion"],
  ["cometStrike", "Comet Strike", "☄️", "aggressive", "Blazing comet with luminous tail streaking through space"],
  ["constellationMap", "Constellation Map", "🗺️", "ethereal", "Stars connected by invisible threads in the deep void"],
  ["magneticDuo", "Magnetic Duo", "🧲", "cyber", "Two trails repelling like opposing magnetic fields"],
  ["idleOrbiter", "Idle Orbiter", "🛰️", "organic", "Gentle companion that orbits when you rest"],
  ["plasmaArc", "Plasma Arc", "⚡", "aggressive", "Crackling electric bolts with white-hot core"],
  ["seismicRipple", "Seismic Ripple", "💥", "aggressive", "Expanding shockwave rings on every click"],
  ["heartbeat", "Heartbeat", "💓", "organic", "Pulsing living light that breathes with your motion"],
  ["ghostTrail", "Ghost Trail", "👻", "ethereal", "Echoes of your past path linger and fade"],
  ["fireflyGrove", "Firefly Grove", "🪲", "organic", "Blinking fireflies dancing through a summer night"],
  ["spiralGalaxy", "Spiral Galaxy", "🌀", "ethereal", "Hypnotic spiral arms swirling around your cursor"],
  ["auroraVeil", "Aurora Veil", "🌌", "ethereal", "Shimmering curtains of light like the northern sky"],
  ["pulsarCore", "Pulsar Core", "💫", "aggressive", "Breathing neutron star with gravity well pulses"],
  ["wanderlust", "Wanderlust", "🧭", "organic", "Restless spirit that bounces and spirals when idle"],
  ["nexusWeb", "Nexus Web", "🕸️", "cyber", "Linked energy nodes forming a living constellation web"],
  ["emberSpark", "Ember Spark", "✨", "chaotic", "Click to scatter persistent glowing embers in your wake"],
  ["quantumTether", "Quantum Tether", "🔗", "minimal", "Entangled particle anchored to your cursor by visible thread"],
  ["spiralDancer", "Spiral Dancer", "💃", "organic", "Graceful double-spiral orbit when your cursor is at rest"],
  ["frostbite", "Frostbite", "🧊", "cyber", "Crystalline ice shards radiating freezing blue energy"],
  ["gravityWell", "Gravity Well", "🕳️", "void", "Bending spacetime — particles spiral into an unseen singularity"],
];

// key, renderMode, colorMode, textureOverlay, colours, switches on and idle and repulsion settings
// prettier-ignore
const TABLE_2: [string, string, string, string | undefined, string[], Partial<TrailConfig>][] = [
  ["nebulaWhisper", "glowing-orbs", "gradient", "nebula-noise", ["#a855f7", "#6366f1", "#3b82f6"], { colorCycling: true, mouseVelocityInfluence: true, afterimages: true }],
  ["ghostDrift", "glowing-orbs", "static", undefined, ["#ffffff", "#e2e8f0", "#94a3b8"], { afterimages: true }],
  ["sakuraDrift", "dots", "gradient", undefined, ["#f9a8d4", "#fbcfe8", "#ffffff"], { colorCycling: true, mouseVelocityInfluence: true }],
  ["voidSurge", "energy-streams", "velocity", "energy-filaments", ["#dc2626", "#7f1d1d", "#450a0a"], { mouseVelocityInfluence: true, velocityThickness: true, randomBursts: true }],
  ["lightningArc", "lines", "velocity", undefined, ["#dbeafe", "#60a5fa", "#2563eb"], { mouseVelocityInfluence: true, velocityThickness: true, randomBursts: true, afterimages: true }],
  ["plasmaFang", "lines", "static", undefined, ["#22d3ee", "#06b6d4", "#ffffff"], { mouseVelocityInfluence: true, velocityThickness: true }],
  ["darkMatter", "glowing-orbs", "static", undefined, ["#4c1d95", "#2e1065", "#1e1b4b"], {}],
  ["crystalLattice", "dots", "static", undefined, ["#bae6fd", "#7dd3fc", "#38bdf8"], {}],
  ["minimal", "dots", "static", undefined, ["#e2e8f0", "#cbd5e1", "#94a3b8"], {}],
  ["neonRazor", "lines", "gradient", undefined, ["#f0abfc", "#e879f9", "#a3e635"], { colorCycling: true, mouseVelocityInfluence: true, velocityThickness: true }],
  ["quantumBlur", "dots", "rainbow", undefined, ["#818cf8", "#6366f1", "#4f46e5"], { colorCycling: true, randomBursts: true, afterimages: true }],
  ["starforgePulse", "glowing-orbs", "gradient", "starfield", ["#fbbf24", "#f59e0b", "#d97706"], { mouseVelocityInfluence: true, afterimages: true }],
  ["solarWind", "energy-streams", "gradient", undefined, ["#fb923c", "#f97316", "#fbbf24"], { colorCycling: true, mouseVelocityInfluence: true }],
  ["deepOcean", "energy-streams", "gradient", undefined, ["#06b6d4", "#0891b2", "#164e63"], { colorCycling: true, mouseVelocityInfluence: true }],
  ["auroraStream", "energy-streams", "rainbow", undefined, ["#34d399", "#22d3ee", "#a78bfa"], { colorCycling: true, mouseVelocityInfluence: true }],
  ["chaosEngine", "dots", "rainbow", undefined, ["#f43f5e", "#a855f7", "#22d3ee"], { colorCycling: true, mouseVelocityInfluence: true, velocityThickness: true, randomBursts: true, afterimages: true }],
  ["emberTrail", "dots", "velocity", undefined, ["#ef4444", "#f97316", "#fbbf24"], { mouseVelocityInfluence: true, randomBursts: true, cometMode: true }],
  ["cometStrike", "ribbon", "gradient", undefined, ["#fbbf24", "#f97316", "#ef4444"], { colorCycling: true, mouseVelocityInfluence: true, velocityThickness: true, afterimages: true, cometMode: true }],
  ["constellationMap", "dots", "static", "constellation", ["#e2e8f0", "#94a3b8", "#64748b"], { idleTimeout: 5 }],
  ["magneticDuo", "ribbon", "gradient", undefined, ["#22d3ee", "#a855f7", "#ec4899"], { colorCycling: true, mouseVelocityInfluence: true, magneticRepulsion: 0.6 }],
  ["idleOrbiter", "glowing-orbs", "gradient", undefined, ["#34d399", "#22d3ee", "#6ee7b7"], { colorCycling: true, mouseVelocityInfluence: true, idleTimeout: 3 }],
  ["plasmaArc", "plasma-bolt", "pulse", undefined, ["#22d3ee", "#a855f7", "#3b82f6"], { colorCycling: true, mouseVelocityInfluence: true }],
  ["seismicRipple", "shockwave", "gradient", undefined, ["#f97316", "#fbbf24", "#fde047"], {}],
  ["heartbeat", "glowing-orbs", "pulse", undefined, ["#ec4899", "#f43f5e", "#a855f7"], { colorCycling: true, mouseVelocityInfluence: true, trailEcho: true }],
  ["ghostTrail", "lines", "gradient", undefined, ["#6366f1", "#a78bfa", "#c084fc"], { colorCycling: true, trailEcho: true }],
  ["spiralGalaxy", "spiral", "gradient", "vortex", ["#a855f7", "#22d3ee", "#f472b6"], { colorCycling: true, mouseVelocityInfluence: true }],
  ["auroraVeil", "energy-streams", "gradient", "aurora-veil", ["#34d399", "#22d3ee", "#a855f7"], { colorCycling: true, mouseVelocityInfluence: true, breathing: true }],
  ["pulsarCore", "glowing-orbs", "pulse", undefined, ["#22d3ee", "#a855f7", "#f472b6"], { colorCycling: true, mouseVelocityInfluence: true, breathing: true, gravityWell: true }],
  ["nexusWeb", "glowing-orbs", "gradient", undefined, ["#22d3ee", "#6366f1", "#a855f7"], { colorCycling: true, mouseVelocityInfluence: true, nexusMode: true, crossTrailSync: true, showTether: true }],
  ["emberSpark", "dots", "velocity", undefined, ["#f97316", "#fbbf24", "#ef4444"], { mouseVelocityInfluence: true, randomBursts: true, persistOnClick: true }],
  ["quantumTether", "glowing-orbs", "pulse", undefined, ["#06b6d4", "#0891b2", "#22d3ee"], { colorCycling: true, breathing: true, showTether: true, showAnchor: true }],
  ["frostbite", "plasma-bolt", "gradient", undefined, ["#67e8f9", "#22d3ee", "#0891b2"], { colorCycling: true, mouseVelocityInfluence: true, velocityThickness: true, afterimages: true }],
  ["gravityWell", "spiral", "gradient", undefined, ["#7c3aed", "#5b21b6", "#312e81"], { colorCycling: true, mouseVelocityInfluence: true, breathing: true, gravityWell: true }],
  ["fireflyGrove", "fireflies", "gradient", "nebula-noise", ["#fbbf24", "#84cc16", "#facc15"], { colorCycling: true, mouseVelocityInfluence: true, idleTimeout: 4, idlePattern: "figure8" }],
  ["wanderlust", "spiral", "gradient", undefined, ["#f97316", "#fbbf24", "#fb923c"], { colorCycling: true, mouseVelocityInfluence: true, idleTimeout: 3, idlePattern: "bounce" }],
  ["spiralDancer", "spiral", "gradient", undefined, ["#a855f7", "#ec4899", "#f472b6"], { colorCycling: true, mouseVelocityInfluence: true, idleTimeout: 3, idlePattern: "spiral" }],
];

// The six presets whose settings are fixed in full.
// prettier-ignore
const TABLE_3: Record<string, Partial<TrailConfig>> = {
  minimal: { leashLength: 25, stiffness: 550, damping: 20, gravity: 0, inertia: 0.2, friction: 0.5, particleCount: 0, orbRadius: 5, sizeMin: 3, sizeMax: 5, sizeCurve: 0.5, colorPrimary: "#e2e8f0", colorSecondary: "#cbd5e1", colorTertiary: "#94a3b8", glowIntensity: 0.05, bloomStrength: 0, trailLength: 6, trailWidth: 1.5, trailFadeCurve: 0.5, renderMode: "dots", opacity: 0.8, colorMode: "static" },
  lightningArc: { leashLength: 45, stiffness: 700, damping: 18, gravity: 0, inertia: 0.15, friction: 0.02, springTension: 0.9, turbulence: 0.7, particleCount: 30, particleVariance: 0.9, orbRadius: 8, sizeMin: 1, sizeMax: 4, sizeCurve: 0.2, colorPrimary: "#dbeafe", colorSecondary: "#60a5fa", colorTertiary: "#2563eb", glowIntensity: 0.9, bloomStrength: 0.8, trailLength: 20, trailWidth: 2, trailFadeCurve: 0.2, renderMode: "lines", opacity: 1, colorMode: "velocity", colorCycling: false, mouseVelocityInfluence: true, randomBursts: true, burstFrequency: 0.8, velocityThickness: true, afterimages: true, afterimageCount: 3 },
  nexusWeb: { leashLength: 75, stiffness: 220, damping: 9, gravity: 0, inertia: 0.45, friction: 0.15, springTension: 0.6, turbulence: 0.1, particleCount: 25, particleVariance: 0.3, orbRadius: 12, sizeMin: 2, sizeMax: 7, sizeCurve: 0.5, colorPrimary: "#22d3ee", colorSecondary: "#6366f1", colorTertiary: "#a855f7", glowIntensity: 0.55, bloomStrength: 0.45, trailLength: 28, trailWidth: 2.5, trailFadeCurve: 0.5, renderMode: "glowing-orbs", opacity: 0.9, colorMode: "gradient", colorCycling: true, colorCycleSpeed: 1.2, mouseVelocityInfluence: true, crossTrailSync: true, nexusMode: true, showTether: true },
  spiralDancer: { leashLength: 85, stiffness: 180, damping: 8, gravity: 0, inertia: 0.55, friction: 0.18, turbulence: 0.15, orbitalAttraction: 0.2, particleCount: 35, particleVariance: 0.5, orbRadius: 13, sizeMin: 2, sizeMax: 8, sizeCurve: 0.65, colorPrimary: "#a855f7", colorSecondary: "#ec4899", colorTertiary: "#f472b6", glowIntensity: 0.5, bloomStrength: 0.4, trailLength: 40, trailWidth: 3, trailFadeCurve: 0.7, renderMode: "spiral", opacity: 0.88, colorMode: "gradient", colorCycling: true, colorCycleSpeed: 1.1, mouseVelocityInfluence: true, idleTimeout: 3, idleOrbitSpeed: 1.4, idlePattern: "spiral" },
  pulsarCore: { leashLength: 70, stiffness: 280, damping: 9, gravity: 0, inertia: 0.45, friction: 0.12, turbulence: 0.25, particleCount: 55, particleVariance: 0.5, orbRadius: 18, sizeMin: 2, sizeMax: 8, sizeCurve: 0.6, colorPrimary: "#22d3ee", colorSecondary: "#a855f7", colorTertiary: "#f472b6", glowIntensity: 0.7, bloomStrength: 0.55, trailLength: 32, trailWidth: 4, trailFadeCurve: 0.55, renderMode: "glowing-orbs", opacity: 0.9, colorMode: "pulse", colorCycling: true, colorCycleSpeed: 1.2, mouseVelocityInfluence: true, breathing: true, breathSpeed: 1.5, breathDepth: 0.25, gravityWell: true, gravityWellStrength: 0.7 },
  chaosEngine: { leashLength: 85, stiffness: 250, damping: 8, gravity: 10, gravityAngle: 180, gravityFalloff: 0.3, inertia: 0.4, friction: 0.08, turbulence: 0.85, orbitalAttraction: 0.4, windX: -15, windY: 10, velocityDecay: 0.05, particleCount: 120, particleVariance: 1, orbRadius: 10, sizeMin: 1, sizeMax: 14, sizeCurve: 0.3, colorPrimary: "#f43f5e", colorSecondary: "#a855f7", colorTertiary: "#22d3ee", glowIntensity: 0.6, bloomStrength: 0.5, trailLength: 20, trailWidth: 4, trailFadeCurve: 0.3, renderMode: "dots", opacity: 0.95, colorMode: "rainbow", colorCycling: true, colorCycleSpeed: 6, mouseVelocityInfluence: true, randomBursts: true, burstFrequency: 0.9, velocityThickness: true, afterimages: true, afterimageCount: 6 },
};

// Editor ranges of the numeric trail fields.
// prettier-ignore
const RANGES: Partial<Record<keyof TrailConfig, [number, number]>> = {
  leashLength: [20, 500], stiffness: [50, 800], damping: [2, 30], gravity: [-100, 100],
  gravityAngle: [0, 360], gravityFalloff: [0, 1], inertia: [0, 1], friction: [0, 1],
  springTension: [0, 1], turbulence: [0, 1], orbitalAttraction: [0, 1], windX: [-100, 100],
  windY: [-100, 100], velocityDecay: [0, 1], particleCount: [0, 200], particleVariance: [0, 1],
  orbRadius: [2, 50], sizeMin: [1, 20], sizeMax: [1, 50], sizeCurve: [0, 1],
  glowIntensity: [0, 1], bloomStrength: [0, 1], trailLength: [2, 128], trailWidth: [1, 20],
  trailFadeCurve: [0, 1], opacity: [0, 1], colorCycleSpeed: [0.1, 10], burstFrequency: [0, 1],
  magneticRepulsion: [0, 1], trailEchoInterval: [0.5, 5], breathSpeed: [0.1, 3],
  breathDepth: [0, 1], gravityWellStrength: [0, 1], idleTimeout: [0, 30], idleOrbitSpeed: [0, 2],
  afterimageCount: [2, 20],
};

// A switched-on effect comes with its strength.
const STRENGTHS: [keyof TrailConfig, keyof TrailConfig][] = [
  ["colorCycling", "colorCycleSpeed"],
  ["randomBursts", "burstFrequency"],
  ["afterimages", "afterimageCount"],
  ["breathing", "breathSpeed"],
  ["gravityWell", "gravityWellStrength"],
  ["trailEcho", "trailEchoInterval"],
];

describe("presets", () => {
  it("lists the 36 presets in order with their names, icons, energies and descriptions", () => {
    expect(presetTable.map((p) => [p.key, p.name, p.icon, p.energy, p.description])).toEqual(
      TABLE_1,
    );
    expect(new Set(presetTable.map((p) => p.key)).size).toBe(36);
    for (const p of presetTable) {
      expect(PRESET_ENERGIES).toContain(p.energy);
      expect(presetByKey(p.key)).toBe(p);
    }
  });

  it.each(presetTable.map((p) => [p.key, p.settings as Partial<TrailConfig>] as const))(
    "%s: 22 to 38 fields that pass the record checks and sit in the editor's ranges",
    (_, settings) => {
      const keys = Object.keys(settings);
      expect(keys.length).toBeGreaterThanOrEqual(22);
      expect(keys.length).toBeLessThanOrEqual(38);
      expect(keys).not.toContain("name");
      expect(keys).not.toContain("enabled");
      expectValidTrail(settings);
      for (const [field, value] of Object.entries(settings)) {
        const range = RANGES[field as keyof TrailConfig];
        if (!range) continue;
        expect(value, field).toBeGreaterThanOrEqual(range[0]);
        expect(value, field).toBeLessThanOrEqual(range[1]);
      }
      for (const [on, strength] of STRENGTHS) {
        if (settings[on] === true) expect(settings, strength).toHaveProperty(strength);
      }
    },
  );

  it.each(TABLE_2)(
    "%s looks as its table row says",
    (key, render, colour, texture, colours, also) => {
      const s: Partial<TrailConfig> = presetByKey(key)?.settings ?? {};
      expect([s.renderMode, s.colorMode, s.textureOverlay]).toEqual([render, colour, texture]);
      expect([s.colorPrimary, s.colorSecondary, s.colorTertiary]).toEqual(colours);
      const on = (record: Partial<TrailConfig>) =>
        Object.entries(record)
          .filter(([, v]) => v === true)
          .map(([k]) => k)
          .sort();
      expect(on(s)).toEqual(on(also));
      expect(s.idleTimeout ?? 0).toBe(also.idleTimeout ?? 0);
      expect(s.idlePattern ?? "orbit").toBe(also.idlePattern ?? "orbit");
      expect(s.magneticRepulsion ?? 0).toBe(also.magneticRepulsion ?? 0);
    },
  );

  it.each(Object.entries(TABLE_3))("%s has exactly its fixed settings", (key, settings) => {
    expect(presetByKey(key)?.settings).toEqual(settings);
  });
});

describe("palettes and swatches", () => {
  it("has the eleven palettes and fifteen swatches in order", () => {
    expect(paletteTable.map((p) => [p.name, ...p.colors])).toEqual([
      ["Void Core", "#0a0a1a", "#1a0a2e", "#2d1b69", "#5b21b6"],
      ["Nebula Fire", "#7c3aed", "#ec4899", "#f43f5e", "#f97316"],
      ["Ice Giant", "#06b6d4", "#22d3ee", "#67e8f9", "#bae6fd"],
      ["Solar Flare", "#f59e0b", "#fbbf24", "#fcd34d", "#fef3c7"],
      ["Deep Space", "#020617", "#0f172a", "#1e293b", "#334155"],
      ["Plasma Arc", "#22d3ee", "#a855f7", "#ec4899", "#f43f5e"],
      ["Bioluminous", "#064e3b", "#059669", "#34d399", "#6ee7b7"],
      ["Aurora", "#064e3b", "#10b981", "#a78bfa", "#22d3ee"],
      ["Magma Core", "#1c0a00", "#9a3412", "#ea580c", "#fde047"],
      ["Toxic Bloom", "#1a2e05", "#4d7c0f", "#84cc16", "#d9f99d"],
      ["Stardust", "#1e1b4b", "#6366f1", "#c084fc", "#f0abfc"],
    ]);
    // prettier-ignore
    expect(swatchColors).toEqual([
      "#00f0ff", "#a855f7", "#ec4899", "#f43f5e", "#f97316", "#fbbf24", "#34d399", "#22d3ee",
      "#6366f1", "#ffffff", "#3b82f6", "#06b6d4", "#d946ef", "#84cc16", "#f472b6",
    ]);
  });

  it("recolours a trail from a palette's third, second and fourth colours", () => {
    expect(paletteColors(paletteTable[1])).toEqual({
      colorPrimary: "#f43f5e",
      colorSecondary: "#ec4899",
      colorTertiary: "#f97316",
    });
  });
});
