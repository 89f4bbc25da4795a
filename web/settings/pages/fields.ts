// The editor rows of the Trails and Advanced pages as data: each row names its
// control, label, field, range or options and the condition under which it is
// shown. The pages render these tables instead of hand-writing every control.

import type { TrailConfig } from "../../shared/settings";
import type { IconName } from "../controls/icons";

type FieldsOfType<T> = {
  [K in keyof TrailConfig]: TrailConfig[K] extends T ? K : never;
}[keyof TrailConfig];

export type NumberField = FieldsOfType<number>;
export type BooleanField = FieldsOfType<boolean>;
export type TextField = FieldsOfType<string>;
export type ColourField = "colorPrimary" | "colorSecondary" | "colorTertiary";

// A row is shown while a switch is on, or while a number is above 0.
export type Condition = { on: BooleanField } | { positive: NumberField };

interface RowBase {
  label: string;
  when?: Condition;
}

export interface SliderRow extends RowBase {
  kind: "slider";
  field: NumberField;
  min: number;
  max: number;
  step: number;
  suffix?: string;
}

export interface SwitchRow extends RowBase {
  kind: "switch";
  field: BooleanField;
  description?: string;
}

export interface Option {
  value: string;
  label: string;
}

export interface SelectRow extends RowBase {
  kind: "select";
  field: TextField;
  options: readonly Option[];
}

export interface ColourRow extends RowBase {
  kind: "colour";
  field: ColourField;
}

// The palette buttons: one edit of the three colour fields.
export interface PaletteRow extends RowBase {
  kind: "palette";
}

export type EditorRow = SliderRow | SwitchRow | SelectRow | ColourRow | PaletteRow;

export interface EditorSection {
  title: string;
  icon: IconName;
  open: boolean;
  rows: readonly EditorRow[];
}

const slider = (
  label: string,
  field: NumberField,
  min: number,
  max: number,
  step: number,
  suffix?: string,
  when?: Condition,
): SliderRow => ({ kind: "slider", label, field, min, max, step, suffix, when });

const toggle = (
  label: string,
  field: BooleanField,
  description?: string,
  when?: Condition,
): SwitchRow => ({ kind: "switch", label, field, description, when });

const select = (label: string, field: TextField, options: [string, string][]): SelectRow => ({
  kind: "select",
  label,
  field,
  options: options.map(([value, text]) => ({ value, label: text })),
});

const colour = (label: string, field: ColourField): ColourRow => ({ kind: "colour", label, field });

export const PHYSICS_ROWS: readonly EditorRow[] = [
  slider("Leash Length", "leashLength", 20, 500, 1, "px"),
  slider("Stiffness", "stiffness", 50, 800, 10),
  slider("Damping", "damping", 2, 30, 1),
  slider("Gravity", "gravity", -100, 100, 1),
  slider("Gravity Angle", "gravityAngle", 0, 360, 1, "°"),
  slider("Gravity Falloff", "gravityFalloff", 0, 1, 0.05),
  slider("Inertia", "inertia", 0, 1, 0.05),
  slider("Friction", "friction", 0, 1, 0.05),
  slider("Spring Tension", "springTension", 0, 1, 0.05),
  slider("Turbulence", "turbulence", 0, 1, 0.05),
  slider("Orbital Pull", "orbitalAttraction", 0, 1, 0.05),
  slider("Wind X", "windX", -100, 100, 1),
  slider("Wind Y", "windY", -100, 100, 1),
  slider("Velocity Decay", "velocityDecay", 0, 1, 0.05),
];

export const VISUAL_ROWS: readonly EditorRow[] = [
  slider("Particle Count", "particleCount", 0, 200, 1),
  slider("Particle Var.", "particleVariance", 0, 1, 0.05),
  slider("Orb Radius", "orbRadius", 2, 50, 1, "px"),
  slider("Size Min", "sizeMin", 1, 20, 1, "px"),
  slider("Size Max", "sizeMax", 1, 50, 1, "px"),
  slider("Size Curve", "sizeCurve", 0, 1, 0.05),
  slider("Glow Intensity", "glowIntensity", 0, 1, 0.05),
  slider("Bloom Strength", "bloomStrength", 0, 1, 0.05),
  slider("Trail Length", "trailLength", 2, 128, 1),
  slider("Trail Width", "trailWidth", 1, 20, 0.5, "px"),
  slider("Fade Curve", "trailFadeCurve", 0, 1, 0.05),
  slider("Opacity", "opacity", 0, 1, 0.05),
  select("Render Mode", "renderMode", [
    ["dots", "Dots"],
    ["lines", "Lines"],
    ["glowing-orbs", "Glowing Orbs"],
    ["energy-streams", "Energy Streams"],
    ["ribbon", "Ribbon"],
    ["plasma-bolt", "Plasma Bolt"],
    ["shockwave", "Shockwave"],
    ["fireflies", "Fireflies"],
    ["spiral", "Spiral"],
  ]),
  select("Texture", "textureOverlay", [
    ["none", "None"],
    ["nebula-noise", "Nebula Noise"],
    ["starfield", "Starfield"],
    ["energy-filaments", "Energy Filaments"],
    ["constellation", "Constellation"],
    ["vortex", "Vortex"],
    ["aurora-veil", "Aurora Veil"],
  ]),
];

export const COLOUR_ROWS: readonly EditorRow[] = [
  select("Color Mode", "colorMode", [
    ["static", "Static"],
    ["gradient", "Gradient"],
    ["velocity", "Velocity"],
    ["rainbow", "Rainbow"],
    ["palette", "Palette"],
    ["pulse", "Pulse"],
  ]),
  colour("Primary", "colorPrimary"),
  colour("Secondary", "colorSecondary"),
  colour("Tertiary", "colorTertiary"),
  { kind: "palette", label: "Palette" },
  toggle("Color Cycling", "colorCycling"),
  slider("Cycle Speed", "colorCycleSpeed", 0.1, 10, 0.1, undefined, { on: "colorCycling" }),
];

export const BEHAVIOUR_ROWS: readonly EditorRow[] = [
  toggle(
    "Mouse Velocity Influence",
    "mouseVelocityInfluence",
    "Particle behavior reacts to cursor speed",
  ),
  toggle("Velocity Thickness", "velocityThickness", "Trail width scales with cursor speed"),
  toggle("Persist on Click", "persistOnClick", "Leave a particle burst when clicking"),
  toggle("Random Bursts", "randomBursts", "Occasional particle explosions"),
  slider("Burst Freq.", "burstFrequency", 0, 1, 0.05, undefined, { on: "randomBursts" }),
  toggle("Cross-Trail Sync", "crossTrailSync", "Sync physics with other active trails"),
  toggle("Nexus Mode", "nexusMode", "Trails connect and influence each other"),
  toggle("Comet Mode", "cometMode", "Dramatic comet-style trail head"),
  slider("Magnetic Repulsion", "magneticRepulsion", 0, 1, 0.05),
  toggle("Trail Echo", "trailEcho", "Periodic echo of trail path"),
  slider("Echo Interval", "trailEchoInterval", 0.5, 5, 0.1, "s", { on: "trailEcho" }),
  toggle("Breathing", "breathing", "Orb radius subtly pulses"),
  slider("Breath Speed", "breathSpeed", 0.1, 3, 0.1, undefined, { on: "breathing" }),
  slider("Breath Depth", "breathDepth", 0, 1, 0.05, undefined, { on: "breathing" }),
  toggle("Gravity Well", "gravityWell", "Clicks create temporary gravity wells"),
  slider("Well Strength", "gravityWellStrength", 0, 1, 0.05, undefined, { on: "gravityWell" }),
  toggle("Afterimages", "afterimages"),
  slider("Ghost Count", "afterimageCount", 2, 20, 1, undefined, { on: "afterimages" }),
  toggle("Show Anchor", "showAnchor"),
  toggle("Show Tether", "showTether"),
];

export const IDLING_ROWS: readonly EditorRow[] = [
  slider("Idle Timeout", "idleTimeout", 0, 30, 1, "s"),
  slider("Orbit Speed", "idleOrbitSpeed", 0, 2, 0.1, undefined, { positive: "idleTimeout" }),
  {
    ...select("Idle Pattern", "idlePattern", [
      ["orbit", "Orbit"],
      ["figure8", "Figure 8"],
      ["spiral", "Spiral"],
      ["bounce", "Bounce"],
    ]),
    when: { positive: "idleTimeout" },
  },
];

// The trail editor's table sections after its preset grid, which sits above
// them as the open "Presets" section.
export const TRAIL_SECTIONS: readonly EditorSection[] = [
  { title: "Physics", icon: "atom", open: true, rows: PHYSICS_ROWS },
  { title: "Visuals", icon: "eye", open: true, rows: VISUAL_ROWS },
  { title: "Color", icon: "droplet", open: false, rows: COLOUR_ROWS },
];

export const BEHAVIOUR_SECTIONS: readonly EditorSection[] = [
  { title: "Behaviors", icon: "settings", open: true, rows: BEHAVIOUR_ROWS },
  { title: "Idling", icon: "moon", open: false, rows: IDLING_ROWS },
];

export function isShown(row: EditorRow, trail: TrailConfig): boolean {
  const when = row.when;
  if (!when) return true;
  if ("on" in when) return trail[when.on] === true;
  return trail[when.positive] > 0;
}
