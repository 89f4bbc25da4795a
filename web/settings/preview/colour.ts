// The preview members of the trail colour family. The live strip follows the
// overlay's colour modes for one trail without slot phase or the cycling blends
// of "velocity" and "static"; a card runs on its own fixed clock rates, since
// it shows a look, not a speed or a moment.

import { mixColors, parseHex } from "../../shared/colour";
import { trailColor, velocityColor, type ColourConfig } from "../../shared/colour-modes";

export function liveColour(config: ColourConfig, speed: number, t: number): string {
  switch (config.colorMode) {
    case "velocity":
      return velocityColor(speed);
    case "rainbow":
    case "gradient":
    case "palette":
    case "pulse":
      return trailColor(config, speed, t, 0);
    default:
      return config.colorPrimary;
  }
}

const wave = (s: number): number => (s + 1) * 0.5;

export function cardColour(config: ColourConfig, t: number): string {
  switch (config.colorMode) {
    case "rainbow":
      return `hsl(${(0.06 * t) % 360}, 85%, 62%)`;
    case "gradient":
      return mixColors(config.colorPrimary, config.colorSecondary, wave(Math.sin(0.005 * t)));
    case "palette":
      return mixColors(config.colorSecondary, config.colorTertiary, wave(Math.sin(0.004 * t)));
    case "pulse": {
      const e = wave(Math.sin(0.003 * t));
      const brightness = 0.35 + 0.65 * e;
      const base = parseHex(mixColors(config.colorPrimary, config.colorSecondary, 0.4 * e));
      const r = Math.round(base.r * brightness);
      const g = Math.round(base.g * brightness);
      const b = Math.round(base.b * brightness);
      return `rgb(${r}, ${g}, ${b})`;
    }
    default:
      return config.colorPrimary;
  }
}
