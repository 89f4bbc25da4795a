// The colour of a trail in a frame: its colour mode applied to its three
// colours, the time, the orb's speed and the slot, then the global hue shift.

import { mixColors, parseHex, rgbToHsl } from "./colour";
import type { TrailConfig } from "./settings";

const VELOCITY_STOPS: ReadonlyArray<{ speed: number; color: string }> = [
  { speed: 0, color: "#00ffc8" },
  { speed: 250, color: "#4dabf7" },
  { speed: 550, color: "#fbbf24" },
  { speed: 850, color: "#ff00ff" },
];

export function velocityColor(speed: number): string {
  const s = Math.abs(speed);
  for (let i = 1; i < VELOCITY_STOPS.length; i++) {
    const stop = VELOCITY_STOPS[i];
    if (stop.speed >= s) {
      const prev = VELOCITY_STOPS[i - 1];
      return mixColors(prev.color, stop.color, (s - prev.speed) / (stop.speed - prev.speed));
    }
  }
  return VELOCITY_STOPS[VELOCITY_STOPS.length - 1].color;
}

// Modulo that stays in [0, 360) for negative inputs too.
function wrapDegrees(value: number): number {
  return ((value % 360) + 360) % 360;
}

export type ColourConfig = Pick<
  TrailConfig,
  | "colorMode"
  | "colorPrimary"
  | "colorSecondary"
  | "colorTertiary"
  | "colorCycling"
  | "colorCycleSpeed"
>;

export function rainbowHue(t: number, k: number, slot: number): number {
  return wrapDegrees((t / 16) * k + 45 * slot);
}

// Pulse brightness and secondary share at time t: brightness runs from 0.35 to
// 1 and the secondary colour never exceeds 40 % of the mix.
export function pulseLevels(
  t: number,
  k: number,
  slot: number,
): { brightness: number; mix: number } {
  const e = (Math.sin((t / 400) * k + 1.2 * slot) + 1) * 0.5;
  return { brightness: 0.35 + 0.65 * e, mix: 0.4 * e };
}

export function trailColor(config: ColourConfig, speed: number, t: number, slot: number): string {
  const k = config.colorCycling ? config.colorCycleSpeed : 1;
  switch (config.colorMode) {
    case "velocity": {
      const v = velocityColor(speed);
      if (!config.colorCycling) return v;
      return mixColors(v, config.colorSecondary, (Math.sin((t / 1000) * k) + 1) * 0.25);
    }
    case "rainbow":
      return `hsl(${rainbowHue(t, k, slot)}, 85%, 62%)`;
    case "gradient":
      return mixColors(
        config.colorPrimary,
        config.colorSecondary,
        (Math.sin((t / 700) * k + slot) + 1) * 0.5,
      );
    case "palette":
      return mixColors(
        config.colorSecondary,
        config.colorTertiary,
        (Math.sin((t / 900) * k + 0.7 * slot) + 1) * 0.5,
      );
    case "pulse": {
      const { brightness, mix } = pulseLevels(t, k, slot);
      const base = parseHex(mixColors(config.colorPrimary, config.colorSecondary, mix));
      const r = Math.round(base.r * brightness);
      const g = Math.round(base.g * brightness);
      const b = Math.round(base.b * brightness);
      return `rgb(${r}, ${g}, ${b})`;
    }
    default:
      if (!config.colorCycling) return config.colorPrimary;
      return mixColors(
        config.colorPrimary,
        config.colorSecondary,
        (Math.sin((t / 700) * k + slot) + 1) * 0.5 * 0.3,
      );
  }
}

// The hue of an hsl() text, exponent included: a hue such as 1.2e-13 must be
// replaced whole, not as "1.2" followed by "e-13". Only a number right after
// the parenthesis is a hue; "hsl(x, 1%, 2%)" has none.
const HSL_HUE = /^(hsl\(\s*)([+-]?(?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?)/;
const RGB_TEXT = /^rgb\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)$/;

function rgbToShiftedHsl(r: number, g: number, b: number, degrees: number): string {
  const hsl = rgbToHsl(Math.min(255, r), Math.min(255, g), Math.min(255, b));
  const h = wrapDegrees(hsl.h + degrees);
  return `hsl(${h}, ${Math.round(hsl.s * 100)}%, ${Math.round(hsl.l * 100)}%)`;
}

export function applyHueShift(text: string, degrees: number): string {
  if (degrees === 0 || !Number.isFinite(degrees)) return text;
  if (text.startsWith("hsl(")) {
    const m = HSL_HUE.exec(text);
    if (!m) return text;
    const hue = Number(m[2]);
    if (!Number.isFinite(hue)) return text;
    return m[1] + String(wrapDegrees(hue + degrees)) + text.slice(m[0].length);
  }
  if (text.startsWith("rgb(")) {
    const m = RGB_TEXT.exec(text);
    if (!m) return text;
    return rgbToShiftedHsl(Number(m[1]), Number(m[2]), Number(m[3]), degrees);
  }
  if (text.startsWith("#")) {
    const { r, g, b } = parseHex(text);
    return rgbToShiftedHsl(r, g, b, degrees);
  }
  return text;
}
