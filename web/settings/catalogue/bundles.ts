// Bundles: one to four trails built from the presets, in the order the bundle
// picker lists them. A bundle trail is its preset's settings with a name and at
// most a few fields changed (colours, the gravity well, the idle speed).
import type { TrailConfig } from "../../shared/settings";
import { presetByKey, type PresetEnergy } from "./presets";

export type BundleEnergy = PresetEnergy | "cosmic" | "experimental";

export type BundleTrail = Partial<TrailConfig>;

export interface Bundle {
  name: string;
  description: string;
  icon: string;
  energy: BundleEnergy;
  trailCount: number;
  trails: readonly BundleTrail[];
}

type TrailChanges = Pick<
  TrailConfig,
  "name" | "colorPrimary" | "colorSecondary" | "gravityWell" | "idleOrbitSpeed"
>;

function trail(key: string, changes: Partial<TrailChanges> = {}): BundleTrail {
  const preset = presetByKey(key);
  if (!preset) throw new Error(`bundle names an unknown preset: ${key}`);
  return { name: preset.name, ...preset.settings, ...changes };
}

function bundle(
  name: string,
  icon: string,
  energy: BundleEnergy,
  description: string,
  trails: BundleTrail[],
): Bundle {
  return { name, description, icon, energy, trailCount: trails.length, trails };
}

export const bundleTable: readonly Bundle[] = [
  // One trail.
  bundle("Nebula Solo", "🌌", "ethereal", "A single cosmic mist trailing your every move", [
    trail("nebulaWhisper"),
  ]),
  bundle("Lightning Solo", "⚡", "aggressive", "One bolt of pure electric fury", [
    trail("lightningArc"),
  ]),
  bundle("Ghost Solo", "👻", "ethereal", "A lone pale wisp that is barely there", [
    trail("ghostDrift"),
  ]),
  bundle("Neon Solo", "🔮", "cyber", "A single neon blade cutting the grid", [trail("neonRazor")]),
  bundle("Sakura Solo", "🌸", "organic", "Cherry blossom petals drifting on their own", [
    trail("sakuraDrift"),
  ]),
  bundle("Comet Solo", "☄️", "aggressive", "One blazing comet and its burning tail", [
    trail("cometStrike"),
  ]),
  bundle("Starforge Solo", "⭐", "luminous", "A single golden star forged in motion", [
    trail("starforgePulse"),
  ]),
  bundle("Deep Ocean Solo", "🌊", "organic", "One bioluminescent current from the deep", [
    trail("deepOcean"),
  ]),

  // Two trails.
  bundle("Ethereal Duo", "✨", "ethereal", "Cosmic mist and a pale ghost drifting side by side", [
    trail("nebulaWhisper"),
    trail("ghostDrift", { colorPrimary: "#c4b5fd" }),
  ]),
  bundle(
    "Aggressive Twin",
    "⚔️",
    "aggressive",
    "Two razor-edged trails tearing through the screen",
    [
      trail("lightningArc"),
      trail("plasmaFang", { colorPrimary: "#f43f5e", colorSecondary: "#be123c" }),
    ],
  ),
  bundle("Minimalist Void", "◾", "minimal", "One essential dot and the pull of unseen mass", [
    trail("minimal"),
    trail("darkMatter"),
  ]),
  bundle("Plasma Duo", "🔌", "cyber", "Twin plasma bolts crackling in counterpoint", [
    trail("plasmaArc"),
    trail("plasmaArc", {
      name: "Plasma Arc II",
      colorPrimary: "#ec4899",
      colorSecondary: "#f43f5e",
    }),
  ]),
  bundle("Firefly Nexus", "🪲", "organic", "Fireflies strung together on threads of light", [
    trail("fireflyGrove"),
    trail("nexusWeb", { name: "Nexus Glow", colorPrimary: "#84cc16" }),
  ]),
  bundle("Aurora Pulsar", "🌠", "luminous", "Aurora curtains around a breathing green star", [
    trail("auroraVeil"),
    trail("pulsarCore", { colorPrimary: "#34d399", gravityWell: false }),
  ]),
  bundle(
    "Deep Sea Bioluminescence",
    "🐙",
    "organic",
    "Glowing plankton adrift in the abyssal current",
    [
      trail("deepOcean"),
      trail("fireflyGrove", {
        name: "Glow Plankton",
        colorPrimary: "#22d3ee",
        colorSecondary: "#06b6d4",
      }),
    ],
  ),
  bundle("Ghost in the Machine", "🤖", "cyber", "Echoing phantoms haunting a neon circuit", [
    trail("ghostTrail"),
    trail("neonRazor"),
  ]),
  bundle("Solar Eclipse", "🌑", "void", "A golden corona around a disc of darkness", [
    trail("starforgePulse"),
    trail("darkMatter"),
  ]),
  bundle("Whispering Sparks", "🎇", "chaotic", "Quiet embers trailed by a warm, ghostly glow", [
    trail("emberSpark"),
    trail("ghostDrift", { colorPrimary: "#fde68a" }),
  ]),
  bundle("Crystal Fire", "💠", "luminous", "Ice-clear geometry chased by molten embers", [
    trail("crystalLattice"),
    trail("emberTrail"),
  ]),
  bundle("Quantum Ghost", "👁️", "experimental", "An uncertain particle and its lingering echo", [
    trail("quantumBlur"),
    trail("ghostTrail", { colorPrimary: "#818cf8" }),
  ]),
  bundle("Sakura Storm", "🌸", "chaotic", "Cherry blossoms whipped into a whirlwind", [
    trail("sakuraDrift"),
    trail("chaosEngine", {
      name: "Petal Storm",
      colorPrimary: "#f9a8d4",
      colorSecondary: "#fbcfe8",
    }),
  ]),
  bundle("Magnetic Heart", "🧲", "organic", "A beating heart that pushes its partner away", [
    trail("magneticDuo", { colorPrimary: "#ec4899" }),
    trail("heartbeat"),
  ]),
  bundle("Wandering Comet", "☄️", "aggressive", "A blazing comet with a restless companion", [
    trail("cometStrike"),
    trail("wanderlust"),
  ]),
  bundle("Pulsar Whisper", "💫", "ethereal", "Breathing neutron star wrapped in cosmic mist", [
    trail("pulsarCore", { gravityWell: false }),
    trail("nebulaWhisper", { colorPrimary: "#22d3ee" }),
  ]),
  bundle("Frozen Lightning", "🌩️", "cyber", "Ice shards split by forks of pale lightning", [
    trail("frostbite"),
    trail("lightningArc", { colorPrimary: "#a5f3fc" }),
  ]),
  bundle("Tidal Echo", "🌊", "organic", "Ocean currents with echoes rolling in behind", [
    trail("deepOcean"),
    trail("ghostTrail", { name: "Tidal Echo", colorPrimary: "#06b6d4", colorSecondary: "#0891b2" }),
  ]),
  bundle("Ember & Tether", "🔗", "minimal", "A scattering ember and one tethered spark", [
    trail("emberSpark"),
    trail("quantumTether", { colorPrimary: "#f97316" }),
  ]),
  bundle("Tethered Galaxy", "🌀", "cosmic", "A spiral galaxy anchored to your cursor", [
    trail("spiralGalaxy"),
    trail("quantumTether", { colorPrimary: "#a855f7", colorSecondary: "#22d3ee" }),
  ]),

  // Three trails.
  bundle("Cosmic Trinity", "🔱", "cosmic", "Mist, spiral and star: the cosmos in three strokes", [
    trail("nebulaWhisper"),
    trail("spiralGalaxy"),
    trail("starforgePulse"),
  ]),
  bundle("Organic Flow", "🍃", "organic", "Petals, currents and light flowing as one", [
    trail("sakuraDrift"),
    trail("deepOcean"),
    trail("auroraStream"),
  ]),
  bundle("Starship Command", "🚀", "cyber", "A flagship comet flanked by two neon escorts", [
    trail("cometStrike", { name: "Flagship" }),
    trail("neonRazor", { name: "Port Escort", colorPrimary: "#22d3ee" }),
    trail("neonRazor", { name: "Starboard Escort", colorPrimary: "#a3e635" }),
  ]),
  bundle(
    "Shockwave Trio",
    "💥",
    "aggressive",
    "Rolling shockwaves around a crackling plasma core",
    [
      trail("seismicRipple"),
      trail("seismicRipple", { name: "Seismic Ripple II", colorPrimary: "#ef4444" }),
      trail("plasmaArc"),
    ],
  ),
  bundle(
    "Wandering Spirits",
    "🕯️",
    "ethereal",
    "Restless spirits drifting, bouncing and circling",
    [trail("wanderlust"), trail("ghostDrift"), trail("idleOrbiter")],
  ),
  bundle("Elemental Trinity", "🔥", "chaotic", "Fire, water and ice bound together", [
    trail("emberTrail"),
    trail("deepOcean"),
    trail("crystalLattice"),
  ]),
  bundle("Ghost Galaxy", "🌌", "cosmic", "Phantom echoes swirling through a pale galaxy", [
    trail("ghostTrail"),
    trail("spiralGalaxy", { colorPrimary: "#c084fc" }),
    trail("ghostDrift"),
  ]),
  bundle("Cyber Organism", "🧬", "experimental", "A living circuit with a pulse of its own", [
    trail("nexusWeb", { colorPrimary: "#34d399" }),
    trail("heartbeat", { colorPrimary: "#22d3ee" }),
    trail("quantumBlur"),
  ]),
  bundle("Storm Chaser", "🌪️", "aggressive", "Chasing lightning into the heart of the storm", [
    trail("lightningArc"),
    trail("chaosEngine"),
    trail("voidSurge"),
  ]),
  bundle(
    "Breathing Cosmos",
    "🫧",
    "ethereal",
    "Stars and veils rising and falling with each breath",
    [
      trail("pulsarCore", { gravityWell: false }),
      trail("auroraVeil"),
      trail("quantumTether", { colorPrimary: "#a855f7" }),
    ],
  ),
  bundle("Void Walker", "🕳️", "void", "A wanderer between dark matter and a singularity", [
    trail("darkMatter"),
    trail("gravityWell"),
    trail("ghostDrift", { colorPrimary: "#a78bfa", colorSecondary: "#4c1d95" }),
  ]),
  bundle("Quantum Garden", "🌱", "experimental", "Uncertain blooms in a garden of fireflies", [
    trail("quantumBlur", { colorPrimary: "#84cc16" }),
    trail("fireflyGrove"),
    trail("sakuraDrift"),
  ]),
  bundle("Tidal Resonance", "🐚", "organic", "Layered currents pulsing in resonance", [
    trail("deepOcean"),
    trail("deepOcean", {
      name: "Deep Ocean II",
      colorPrimary: "#22d3ee",
      colorSecondary: "#0e7490",
    }),
    trail("heartbeat", { colorPrimary: "#06b6d4" }),
  ]),
  bundle("Spectral Dawn", "🌅", "luminous", "First light spilling across a spectral sky", [
    trail("auroraStream"),
    trail("solarWind"),
    trail("ghostTrail", { colorPrimary: "#fbbf24" }),
  ]),
  bundle("Thunder Plains", "⛈️", "aggressive", "Lightning and rolling thunder across open land", [
    trail("lightningArc"),
    trail("seismicRipple"),
    trail("plasmaArc", { colorPrimary: "#fbbf24" }),
  ]),
  bundle("Frozen Abyss", "🧊", "void", "Ice shards sinking into the deep dark", [
    trail("frostbite"),
    trail("darkMatter", { colorPrimary: "#1e3a8a" }),
    trail("crystalLattice"),
  ]),
  bundle("Phoenix Rising", "🐦", "luminous", "Fire reborn, climbing on wings of flame", [
    trail("cometStrike"),
    trail("emberTrail"),
    trail("solarWind"),
  ]),
  bundle("Spiral Nexus", "🌀", "organic", "Spiral dancers linked in a living web of energy", [
    trail("spiralDancer"),
    trail("spiralDancer", {
      name: "Spiral Dancer II",
      colorPrimary: "#22d3ee",
      idleOrbitSpeed: 1.6,
    }),
    trail("nexusWeb", { name: "Nexus Link", colorPrimary: "#ec4899" }),
  ]),
  bundle("Ember Constellation", "🎆", "chaotic", "Embers scattered into a map of burning stars", [
    trail("emberSpark"),
    trail("constellationMap", { colorPrimary: "#fbbf24", colorSecondary: "#f97316" }),
    trail("emberTrail"),
  ]),
  bundle("Aurora Spiral", "🌈", "cosmic", "Northern lights twisted into spiral arms", [
    trail("auroraVeil"),
    trail("spiralDancer", { colorPrimary: "#34d399" }),
    trail("spiralGalaxy"),
  ]),

  // Four trails.
  bundle("Magnetic Constellation", "🌠", "cyber", "Repelling trails forming a living star map", [
    trail("magneticDuo", { name: "Magnetic Cyan" }),
    trail("constellationMap", { name: "Constellation" }),
    trail("cometStrike"),
    trail("idleOrbiter"),
  ]),
  bundle("Chaotic Quartet", "🎲", "chaotic", "Four unruly trails that follow no rules at all", [
    trail("chaosEngine"),
    trail("emberTrail"),
    trail("quantumBlur"),
    trail("voidSurge"),
  ]),
  bundle("Cyber Neon Overload", "🌃", "cyber", "Every neon sign in the city at once", [
    trail("neonRazor"),
    trail("plasmaFang"),
    trail("frostbite"),
    trail("nexusWeb"),
  ]),
  bundle("Wild Experimental", "🧪", "experimental", "An unstable mix of every strange force", [
    trail("quantumBlur"),
    trail("chaosEngine"),
    trail("magneticDuo"),
    trail("seismicRipple"),
  ]),
  bundle("Spectral Quartet", "🔮", "ethereal", "Four ghostly echoes with edge glow and pulse", [
    trail("ghostTrail"),
    trail("heartbeat"),
    trail("nebulaWhisper"),
    trail("ghostTrail", {
      name: "Ghost Trail II",
      colorPrimary: "#a78bfa",
      colorSecondary: "#22d3ee",
    }),
  ]),
  bundle("Cosmic Awakening", "🌠", "cosmic", "The universe stirring into light", [
    trail("nebulaWhisper"),
    trail("starforgePulse"),
    trail("spiralGalaxy"),
    trail("auroraVeil"),
  ]),
  bundle("Apocalypse", "☢️", "aggressive", "Fire, lightning and dark energy at the end of days", [
    trail("voidSurge"),
    trail("emberTrail"),
    trail("lightningArc"),
    trail("darkMatter"),
  ]),
  bundle("Zen Garden", "🪷", "minimal", "Quiet trails for a calm and focused mind", [
    trail("minimal"),
    trail("sakuraDrift"),
    trail("idleOrbiter"),
    trail("crystalLattice"),
  ]),
  bundle("Neon Jungle", "🌴", "cyber", "Electric vines and neon creatures in the undergrowth", [
    trail("neonRazor"),
    trail("fireflyGrove"),
    trail("auroraStream"),
    trail("magneticDuo", { colorPrimary: "#84cc16", colorSecondary: "#a3e635" }),
  ]),
  bundle("Cosmic Forge", "⚒️", "luminous", "Stars hammered into being in a furnace of light", [
    trail("starforgePulse"),
    trail("emberSpark"),
    trail("cometStrike"),
    trail("solarWind"),
  ]),
  bundle("Deep Space Expedition", "🛰️", "cosmic", "A comet, a probe and the uncharted dark", [
    trail("cometStrike"),
    trail("idleOrbiter", { name: "Probe", colorPrimary: "#e2e8f0" }),
    trail("constellationMap"),
    trail("darkMatter"),
  ]),
  bundle("Electric Symphony", "🎻", "cyber", "Four voices of electricity in harmony", [
    trail("lightningArc"),
    trail("plasmaArc"),
    trail("neonRazor"),
    trail("frostbite"),
  ]),
  bundle("Living Void", "🫀", "void", "The darkness itself has a pulse", [
    trail("darkMatter"),
    trail("heartbeat", { colorPrimary: "#7c3aed", colorSecondary: "#4c1d95" }),
    trail("gravityWell"),
    trail("ghostDrift"),
  ]),
  bundle("Prism Quartet", "🔷", "luminous", "Light split four ways through crystal", [
    trail("crystalLattice"),
    trail("crystalLattice", { name: "Crystal Rose", colorPrimary: "#f9a8d4" }),
    trail("crystalLattice", { name: "Crystal Gold", colorPrimary: "#fde047" }),
    trail("crystalLattice", { name: "Crystal Jade", colorPrimary: "#6ee7b7" }),
  ]),
  bundle("Magnetic Storm", "🌪️", "chaotic", "Repelling fields caught in an electric storm", [
    trail("magneticDuo"),
    trail("lightningArc"),
    trail("chaosEngine"),
    trail("voidSurge"),
  ]),
  bundle("Abyssal Light", "🪼", "organic", "Living lights glowing in the deepest water", [
    trail("deepOcean"),
    trail("fireflyGrove"),
    trail("idleOrbiter"),
    trail("darkMatter"),
  ]),
  bundle("Time Dilation", "⏳", "experimental", "Echoes and spirals stretched by a heavy well", [
    trail("ghostTrail"),
    trail("spiralGalaxy"),
    trail("quantumTether"),
    trail("gravityWell"),
  ]),
  bundle(
    "Winter Solstice",
    "❄️",
    "ethereal",
    "Frost, crystal and pale light on the longest night",
    [trail("frostbite"), trail("crystalLattice"), trail("ghostDrift"), trail("auroraVeil")],
  ),
  bundle("Sakura Eclipse", "🌘", "void", "Blossoms falling into a darkened sky", [
    trail("sakuraDrift"),
    trail("darkMatter"),
    trail("ghostDrift"),
    trail("gravityWell"),
  ]),
  bundle(
    "Nexus Protocol",
    "🕸️",
    "cyber",
    "Four linked nodes with tethered anchors and cross-sync",
    [
      trail("nexusWeb", { name: "Nexus Alpha" }),
      trail("nexusWeb", { name: "Nexus Beta", colorPrimary: "#6366f1" }),
      trail("nexusWeb", { name: "Nexus Gamma", colorPrimary: "#a855f7" }),
      trail("nexusWeb", { name: "Nexus Delta", colorPrimary: "#ec4899" }),
    ],
  ),
];
