// The settings records both pages share: their fields and defaults, the slot
// defaults, the checks a stored value must pass, and the readers that turn
// stored or received JSON back into complete records.

import { DEFAULT_TOGGLE_HOTKEY, isToggleHotkey } from "./hotkey";

export const TEXTURE_OVERLAYS = [
  "none",
  "nebula-noise",
  "starfield",
  "energy-filaments",
  "constellation",
  "vortex",
  "aurora-veil",
] as const;

export const RENDER_MODES = [
  "dots",
  "lines",
  "glowing-orbs",
  "energy-streams",
  "ribbon",
  "plasma-bolt",
  "shockwave",
  "fireflies",
  "spiral",
] as const;

export const COLOR_MODES = [
  "static",
  "gradient",
  "velocity",
  "rainbow",
  "palette",
  "pulse",
] as const;

export const IDLE_PATTERNS = ["orbit", "figure8", "spiral", "bounce"] as const;

export const PERFORMANCE_MODES = ["auto", "quality", "balanced", "performance"] as const;

export type TextureOverlay = (typeof TEXTURE_OVERLAYS)[number];
export type RenderMode = (typeof RENDER_MODES)[number];
export type ColorMode = (typeof COLOR_MODES)[number];
export type IdlePattern = (typeof IDLE_PATTERNS)[number];
export type PerformanceMode = (typeof PERFORMANCE_MODES)[number];

// The enumerated fields are typed as plain strings: a payload from the settings
// page is taken as sent, and the overlay gives unknown names a fixed fallback
// (lines, static colour, no texture, orbit).
export interface TrailConfig {
  enabled: boolean;
  name: string;
  leashLength: number;
  stiffness: number;
  damping: number;
  gravity: number;
  gravityAngle: number;
  gravityFalloff: number;
  inertia: number;
  friction: number;
  springTension: number;
  turbulence: number;
  orbitalAttraction: number;
  windX: number;
  windY: number;
  velocityDecay: number;
  particleCount: number;
  particleVariance: number;
  orbRadius: number;
  sizeMin: number;
  sizeMax: number;
  sizeCurve: number;
  colorPrimary: string;
  colorSecondary: string;
  colorTertiary: string;
  glowIntensity: number;
  bloomStrength: number;
  trailLength: number;
  trailWidth: number;
  trailFadeCurve: number;
  textureOverlay: string;
  renderMode: string;
  opacity: number;
  colorMode: string;
  colorCycling: boolean;
  colorCycleSpeed: number;
  mouseVelocityInfluence: boolean;
  randomBursts: boolean;
  burstFrequency: number;
  crossTrailSync: boolean;
  persistOnClick: boolean;
  velocityThickness: boolean;
  nexusMode: boolean;
  cometMode: boolean;
  magneticRepulsion: number;
  trailEcho: boolean;
  trailEchoInterval: number;
  breathing: boolean;
  breathSpeed: number;
  breathDepth: number;
  gravityWell: boolean;
  gravityWellStrength: number;
  idleTimeout: number;
  idleOrbitSpeed: number;
  idlePattern: string;
  afterimages: boolean;
  afterimageCount: number;
  showAnchor: boolean;
  showTether: boolean;
}

export interface GlobalConfig {
  overlayEnabled: boolean;
  activeTrailCount: number;
  masterOpacity: number;
  masterScale: number;
  globalWindX: number;
  globalWindY: number;
  autoDim: boolean;
  autoDimDelay: number;
  autoDimOpacity: number;
  performanceMode: string;
  globalHueShift: number;
  autoSwapBundles: boolean;
  autoSwapInterval: number;
  // Behavior: the overlay of a monitor steps aside while the active window there
  // is full-screen or belongs to a listed application (its window class); the
  // key combination switches the overlays from anywhere ("" for none).
  hideOverFullscreen: boolean;
  hideOverApps: string[];
  toggleHotkey: string;
}

export interface SettingsPayload {
  global: GlobalConfig;
  trails: TrailConfig[];
}

export const TRAIL_SLOTS = 4;

export const TRAILS_STORAGE_KEY = "velix-trails";
export const GLOBAL_STORAGE_KEY = "velix-global";

// Field order here is the order records are written in.
export const DEFAULT_TRAIL: Readonly<TrailConfig> = Object.freeze({
  enabled: true,
  name: "Trail",
  leashLength: 70,
  stiffness: 300,
  damping: 10,
  gravity: 0,
  gravityAngle: 270,
  gravityFalloff: 0.5,
  inertia: 0.5,
  friction: 0.3,
  springTension: 0.5,
  turbulence: 0,
  orbitalAttraction: 0,
  windX: 0,
  windY: 0,
  velocityDecay: 0.1,
  particleCount: 20,
  particleVariance: 0.3,
  orbRadius: 14,
  sizeMin: 2,
  sizeMax: 8,
  sizeCurve: 0.5,
  colorPrimary: "#00ffc8",
  colorSecondary: "#7c3aed",
  colorTertiary: "#ec4899",
  glowIntensity: 0.3,
  bloomStrength: 0.2,
  trailLength: 24,
  trailWidth: 4,
  trailFadeCurve: 0.5,
  textureOverlay: "none",
  renderMode: "dots",
  opacity: 1,
  colorMode: "static",
  colorCycling: false,
  colorCycleSpeed: 2,
  mouseVelocityInfluence: false,
  randomBursts: false,
  burstFrequency: 0.3,
  crossTrailSync: false,
  persistOnClick: false,
  velocityThickness: false,
  nexusMode: false,
  cometMode: false,
  magneticRepulsion: 0,
  trailEcho: false,
  trailEchoInterval: 1.5,
  breathing: false,
  breathSpeed: 0.8,
  breathDepth: 0.15,
  gravityWell: false,
  gravityWellStrength: 0.5,
  idleTimeout: 0,
  idleOrbitSpeed: 0.5,
  idlePattern: "orbit",
  afterimages: false,
  afterimageCount: 5,
  showAnchor: false,
  showTether: false,
});

export const DEFAULT_GLOBAL: Readonly<GlobalConfig> = Object.freeze({
  overlayEnabled: true,
  activeTrailCount: 1,
  masterOpacity: 1,
  masterScale: 1,
  globalWindX: 0,
  globalWindY: 0,
  autoDim: false,
  autoDimDelay: 10,
  autoDimOpacity: 0.3,
  performanceMode: "auto",
  globalHueShift: 0,
  autoSwapBundles: false,
  autoSwapInterval: 120,
  hideOverFullscreen: true,
  hideOverApps: [],
  toggleHotkey: DEFAULT_TOGGLE_HOTKEY,
});

export function slotName(slot: number): string {
  return `Trail ${slot + 1}`;
}

export function slotDefault(slot: number): TrailConfig {
  return { ...DEFAULT_TRAIL, name: slotName(slot), enabled: slot === 0 };
}

export type FieldCheck = (value: unknown) => boolean;
export type CheckTable<T> = Partial<Record<keyof T, FieldCheck>>;

export function oneOf(options: readonly string[]): FieldCheck {
  return (value) => typeof value === "string" && options.includes(value);
}

export function inRange(min: number, max: number): FieldCheck {
  return (value) => typeof value === "number" && value >= min && value <= max;
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

export const isHexColour: FieldCheck = (value) =>
  typeof value === "string" && value.length === 7 && HEX_COLOUR.test(value);

export const isTrailName: FieldCheck = (value) =>
  typeof value === "string" && value.trim().length > 0;

export const isTrailCount: FieldCheck = (value) =>
  typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= TRAIL_SLOTS;

export const TRAIL_CHECKS: Readonly<CheckTable<TrailConfig>> = Object.freeze({
  name: isTrailName,
  colorPrimary: isHexColour,
  colorSecondary: isHexColour,
  colorTertiary: isHexColour,
  textureOverlay: oneOf(TEXTURE_OVERLAYS),
  renderMode: oneOf(RENDER_MODES),
  colorMode: oneOf(COLOR_MODES),
  idlePattern: oneOf(IDLE_PATTERNS),
});

export const GLOBAL_CHECKS: Readonly<CheckTable<GlobalConfig>> = Object.freeze({
  activeTrailCount: isTrailCount,
  masterOpacity: inRange(0, 1),
  masterScale: inRange(0.5, 2),
  globalWindX: inRange(-100, 100),
  globalWindY: inRange(-100, 100),
  autoDimDelay: inRange(3, 60),
  autoDimOpacity: inRange(0, 1),
  performanceMode: oneOf(PERFORMANCE_MODES),
  globalHueShift: inRange(0, 360),
  autoSwapInterval: inRange(30, 3600),
  hideOverApps: (value) => Array.isArray(value),
  toggleHotkey: isToggleHotkey,
});

export const MAX_HIDDEN_APPS = 50;
export const MAX_APP_NAME_LENGTH = 100;

export function isAppName(value: unknown): value is string {
  return typeof value === "string" && value.length > 0 && value.length <= MAX_APP_NAME_LENGTH;
}

// The list of applications to step aside for: texts of 1 to 100 characters,
// each once, the first 50 of them. Every other entry is dropped, not the list.
export function cleanAppList(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const entry of value) {
    if (out.length === MAX_HIDDEN_APPS) break;
    if (isAppName(entry) && !out.includes(entry)) out.push(entry);
  }
  return out;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function hasOwn(record: Record<string, unknown>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

// Builds a complete record from the defaults, taking each field of the input
// only when it has the default's JSON type, is finite if numeric and passes
// its check. Anything else, and every unknown field, is dropped. Never throws.
export function sanitizeRecord<T extends object>(
  input: unknown,
  defaults: Readonly<T>,
  checks: Readonly<CheckTable<T>>,
): T {
  const result = { ...defaults } as T;
  if (!isPlainObject(input)) return result;
  const out = result as Record<string, unknown>;
  const table = checks as Record<string, FieldCheck | undefined>;
  for (const [key, fallback] of Object.entries(defaults)) {
    if (!hasOwn(input, key)) continue;
    const value = input[key];
    if (value === null || typeof value !== typeof fallback) continue;
    if (Array.isArray(value) !== Array.isArray(fallback)) continue;
    if (typeof value === "number" && !Number.isFinite(value)) continue;
    const check = table[key];
    if (check && !check(value)) continue;
    out[key] = value;
  }
  return result;
}

export interface StorageReader {
  getItem(key: string): string | null;
}

function readStoredJson(storage: StorageReader | null | undefined, key: string): unknown {
  try {
    const text = storage?.getItem(key);
    if (typeof text !== "string" || text === "") return undefined;
    return JSON.parse(text) as unknown;
  } catch {
    // Unreadable storage and text that is not JSON count as nothing stored.
    return undefined;
  }
}

export function loadTrails(storage: StorageReader | null | undefined): TrailConfig[] {
  const stored = readStoredJson(storage, TRAILS_STORAGE_KEY);
  const list = Array.isArray(stored) ? stored : [];
  const trails: TrailConfig[] = [];
  for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
    trails.push(sanitizeRecord<TrailConfig>(list[slot], slotDefault(slot), TRAIL_CHECKS));
  }
  return trails;
}

export function loadGlobal(storage: StorageReader | null | undefined): GlobalConfig {
  const stored = readStoredJson(storage, GLOBAL_STORAGE_KEY);
  const global = sanitizeRecord<GlobalConfig>(stored, DEFAULT_GLOBAL, GLOBAL_CHECKS);
  global.hideOverApps = cleanAppList(global.hideOverApps);
  return global;
}

// Receiving a payload: fields take the sent value over the default when it has
// the right JSON type. There are no value checks here, unlike on load: the
// overlay has a fallback for every unknown name, and out-of-range globals (an
// `activeTrailCount` of 0, say) are honoured as sent.
export function mergeGlobalPayload(input: unknown): GlobalConfig {
  return sanitizeRecord<GlobalConfig>(input, DEFAULT_GLOBAL, {});
}

// One slot of a received payload. Whether a slot is switched on depends on the
// trail count as well as on the record; a record without a usable `enabled`
// leaves only slot 0 on.
export function mergeTrailPayload(
  input: unknown,
  slot: number,
  activeTrailCount: number,
): TrailConfig {
  const merged = sanitizeRecord<TrailConfig>(input, DEFAULT_TRAIL, {});
  const record = isPlainObject(input) ? input : {};
  const sentEnabled = record.enabled;
  const wanted = typeof sentEnabled === "boolean" ? sentEnabled : slot === 0;
  merged.enabled = slot < activeTrailCount && wanted;
  const sentName = record.name;
  merged.name = typeof sentName === "string" && sentName !== "" ? sentName : slotName(slot);
  return merged;
}

// All four slots of a received payload, or null when the payload carries no
// trail list (or an empty one) and the current records stay.
export function mergeTrailsPayload(input: unknown, activeTrailCount: number): TrailConfig[] | null {
  if (!Array.isArray(input) || input.length === 0) return null;
  const trails: TrailConfig[] = [];
  for (let slot = 0; slot < TRAIL_SLOTS; slot++) {
    trails.push(mergeTrailPayload(input[slot], slot, activeTrailCount));
  }
  return trails;
}
