// Colour helpers shared by both pages. Colours travel as texts ("#rrggbb",
// rgb(...) or hsl(...)) and become channel values only when drawn.

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

// The default primary colour, used for any text that is not six hex digits.
const FALLBACK_RGB: Readonly<Rgb> = Object.freeze({ r: 0, g: 255, b: 200 });
const UNRESOLVED_TRIPLE = "255, 255, 255";

const SIX_HEX = /^#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

export function parseHex(text: string): Rgb {
  const m = typeof text === "string" ? SIX_HEX.exec(text) : null;
  if (!m) return { ...FALLBACK_RGB };
  return { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16) };
}

function hexByte(value: number): string {
  return value.toString(16).padStart(2, "0");
}

export function rgbToHex({ r, g, b }: Rgb): string {
  return `#${hexByte(r)}${hexByte(g)}${hexByte(b)}`;
}

export function mixColors(a: string, b: string, t: number): string {
  // A NaN fraction would poison every channel; treat it as no mix at all.
  const f = Number.isNaN(t) ? 0 : Math.min(1, Math.max(0, t));
  const ca = parseHex(a);
  const cb = parseHex(b);
  return rgbToHex({
    r: Math.round(ca.r + (cb.r - ca.r) * f),
    g: Math.round(ca.g + (cb.g - ca.g) * f),
    b: Math.round(ca.b + (cb.b - ca.b) * f),
  });
}

export function rgbaString(hex: string, alpha: number): string {
  const { r, g, b } = parseHex(hex);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

// CSS <number>: optional sign, digits with an optional fraction, optional exponent.
const CSS_NUMBER = String.raw`[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?`;
const FUNCTION_FORM = /^(rgba?|hsla?)\(\s*(.*?)\s*\)$/i;
const COMPONENT = new RegExp(String.raw`^(${CSS_NUMBER})(%|deg|grad|rad|turn)?$`, "i");

interface Component {
  value: number;
  unit: string;
}

// Splits the inside of rgb()/hsl() in either the comma form ("1, 2, 3") or the
// space form ("1 2 3 / 0.5").
function readComponents(inner: string): Component[] | null {
  const [body, alpha, extra] = inner.split("/");
  if (extra !== undefined) return null;
  const commaForm = body.includes(",");
  if (commaForm && alpha !== undefined) return null;
  const parts = (commaForm ? body.split(",") : body.trim().split(/\s+/)).map((p) => p.trim());
  if (alpha !== undefined) parts.push(alpha.trim());
  const out: Component[] = [];
  for (const part of parts) {
    const m = COMPONENT.exec(part);
    if (!m) return null;
    const value = Number(m[1]);
    if (!Number.isFinite(value)) return null;
    out.push({ value, unit: (m[2] ?? "").toLowerCase() });
  }
  return out.length === 3 || out.length === 4 ? out : null;
}

function clampByte(value: number): number {
  return Math.round(Math.min(255, Math.max(0, value)));
}

function rgbChannel(c: Component): number | null {
  if (c.unit === "%") return (c.value / 100) * 255;
  return c.unit === "" ? c.value : null;
}

function hueDegrees(c: Component): number | null {
  switch (c.unit) {
    case "":
    case "deg":
      return c.value;
    case "grad":
      return (c.value * 360) / 400;
    case "rad":
      return (c.value * 180) / Math.PI;
    case "turn":
      return c.value * 360;
    default:
      return null;
  }
}

// Hue (degrees in [0, 360)), saturation and lightness (0 … 1) of 8-bit
// channels. A grey has no hue and gets 0.
export function rgbToHsl(r: number, g: number, b: number): { h: number; s: number; l: number } {
  const rn = r / 255;
  const gn = g / 255;
  const bn = b / 255;
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  const chroma = max - min;
  if (chroma === 0) return { h: 0, s: 0, l };
  let h: number;
  if (max === rn) h = 60 * ((((gn - bn) / chroma) % 6) + 6);
  else if (max === gn) h = 60 * ((bn - rn) / chroma + 2);
  else h = 60 * ((rn - gn) / chroma + 4);
  return { h: ((h % 360) + 360) % 360, s: chroma / (1 - Math.abs(2 * l - 1)), l };
}

export function hslToRgb(h: number, s: number, l: number): Rgb {
  const hue = (((h % 360) + 360) % 360) / 30;
  const sat = Math.min(1, Math.max(0, s));
  const light = Math.min(1, Math.max(0, l));
  const a = sat * Math.min(light, 1 - light);
  const channel = (n: number): number => {
    const k = (n + hue) % 12;
    return light - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return {
    r: clampByte(channel(0) * 255),
    g: clampByte(channel(8) * 255),
    b: clampByte(channel(4) * 255),
  };
}

// Resolves an opaque rgb()/hsl() text to 8-bit channels the way a canvas fill
// colour would, without needing a canvas; null when the text is not one.
// A canvas reads a translucent colour back as rgba(), which is not a plain
// 8-bit colour; only opaque ones resolve.
function isOpaque(alpha: Component | undefined): boolean {
  if (!alpha) return true;
  if (alpha.unit === "%") return alpha.value >= 100;
  return alpha.unit === "" && alpha.value >= 1;
}

export function resolveCssColour(text: string): Rgb | null {
  const m = FUNCTION_FORM.exec(text.trim());
  if (!m) return null;
  const parts = readComponents(m[2]);
  if (!parts || !isOpaque(parts[3])) return null;
  if (m[1].toLowerCase().startsWith("rgb")) {
    const channels = parts.slice(0, 3).map(rgbChannel);
    const [r, g, b] = channels;
    if (r === null || g === null || b === null) return null;
    return { r: clampByte(r), g: clampByte(g), b: clampByte(b) };
  }
  const h = hueDegrees(parts[0]);
  if (h === null || parts[1].unit !== "%" || parts[2].unit !== "%") return null;
  return hslToRgb(h, parts[1].value / 100, parts[2].value / 100);
}

export function toRgbTriple(text: string): string {
  if (typeof text !== "string") return UNRESOLVED_TRIPLE;
  const lower = text.trimStart().slice(0, 3).toLowerCase();
  if (lower === "hsl" || lower === "rgb") {
    const rgb = resolveCssColour(text);
    return rgb ? `${rgb.r}, ${rgb.g}, ${rgb.b}` : UNRESOLVED_TRIPLE;
  }
  const { r, g, b } = parseHex(text);
  return `${r}, ${g}, ${b}`;
}
