// Named four-colour palettes for the trail editor, and the swatches offered
// beside every colour field.

export interface Palette {
  name: string;
  colors: readonly [string, string, string, string];
}

export const paletteTable: readonly Palette[] = [
  { name: "Void Core", colors: ["#0a0a1a", "#1a0a2e", "#2d1b69", "#5b21b6"] },
  { name: "Nebula Fire", colors: ["#7c3aed", "#ec4899", "#f43f5e", "#f97316"] },
  { name: "Ice Giant", colors: ["#06b6d4", "#22d3ee", "#67e8f9", "#bae6fd"] },
  { name: "Solar Flare", colors: ["#f59e0b", "#fbbf24", "#fcd34d", "#fef3c7"] },
  { name: "Deep Space", colors: ["#020617", "#0f172a", "#1e293b", "#334155"] },
  { name: "Plasma Arc", colors: ["#22d3ee", "#a855f7", "#ec4899", "#f43f5e"] },
  { name: "Bioluminous", colors: ["#064e3b", "#059669", "#34d399", "#6ee7b7"] },
  { name: "Aurora", colors: ["#064e3b", "#10b981", "#a78bfa", "#22d3ee"] },
  { name: "Magma Core", colors: ["#1c0a00", "#9a3412", "#ea580c", "#fde047"] },
  { name: "Toxic Bloom", colors: ["#1a2e05", "#4d7c0f", "#84cc16", "#d9f99d"] },
  { name: "Stardust", colors: ["#1e1b4b", "#6366f1", "#c084fc", "#f0abfc"] },
];

// The trail colours a palette gives: its third, second and fourth colours as
// primary, secondary and tertiary.
export function paletteColors(palette: Palette): {
  colorPrimary: string;
  colorSecondary: string;
  colorTertiary: string;
} {
  const [, second, third, fourth] = palette.colors;
  return { colorPrimary: third, colorSecondary: second, colorTertiary: fourth };
}

export const swatchColors: readonly string[] = [
  "#00f0ff",
  "#a855f7",
  "#ec4899",
  "#f43f5e",
  "#f97316",
  "#fbbf24",
  "#34d399",
  "#22d3ee",
  "#6366f1",
  "#ffffff",
  "#3b82f6",
  "#06b6d4",
  "#d946ef",
  "#84cc16",
  "#f472b6",
];
