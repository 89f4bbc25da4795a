// The random parts of the window's decoration, drawn once when the page
// starts: the stardust falling through the header and the particles floating
// over the background.

export type Random = () => number;

const between = (r: Random, min: number, max: number) => min + r() * (max - min);

// Cyan with probability `cyanChance`, otherwise violet or white with equal chance.
function pickColour(
  r: Random,
  cyanChance: number,
  alpha: { cyan: [number, number]; violet: [number, number]; white: [number, number] },
): string {
  if (r() < cyanChance) return `rgba(0, 240, 255, ${between(r, ...alpha.cyan).toFixed(3)})`;
  if (r() < 0.5) return `rgba(168, 85, 247, ${between(r, ...alpha.violet).toFixed(3)})`;
  return `rgba(255, 255, 255, ${between(r, ...alpha.white).toFixed(3)})`;
}

export interface Mote {
  left: number; // % across the header
  size: number; // px
  duration: number; // s per fall
  delay: number; // s before the first fall
  colour: string;
}

export function makeStardust(r: Random = Math.random, count = 14): Mote[] {
  return Array.from({ length: count }, () => ({
    left: between(r, 0, 100),
    size: between(r, 1, 3.5),
    duration: between(r, 6, 16),
    delay: between(r, 0, 8),
    colour: pickColour(r, 0.4, { cyan: [0.2, 0.5], violet: [0.15, 0.35], white: [0.15, 0.4] }),
  }));
}

export interface Particle {
  left: number; // %
  top: number; // %
  dx: number; // px
  dy: number; // px
  duration: number; // s per cycle
  offset: number; // s into the cycle at start
  size: number; // px
  colour: string;
}

export function makeParticles(r: Random = Math.random, count = 30): Particle[] {
  return Array.from({ length: count }, () => ({
    left: between(r, 0, 100),
    top: between(r, 0, 100),
    dx: between(r, -75, 75),
    dy: between(r, -75, 75),
    duration: between(r, 15, 40),
    offset: between(r, 0, 20),
    size: between(r, 1, 3),
    colour: pickColour(r, 0.3, { cyan: [0.1, 0.3], violet: [0.1, 0.25], white: [0.1, 0.25] }),
  }));
}

// The fixed starfield: mostly faint white dots, one cyan, one violet, one pink.
export const STARS: readonly { x: number; y: number; size: number; colour: string }[] = [
  { x: 6, y: 12, size: 1, colour: "rgba(255, 255, 255, 0.5)" },
  { x: 14, y: 64, size: 1, colour: "rgba(255, 255, 255, 0.35)" },
  { x: 21, y: 33, size: 1, colour: "rgba(255, 255, 255, 0.6)" },
  { x: 27, y: 86, size: 1, colour: "rgba(255, 255, 255, 0.4)" },
  { x: 33, y: 8, size: 1.5, colour: "rgba(0, 240, 255, 0.6)" },
  { x: 38, y: 52, size: 1, colour: "rgba(255, 255, 255, 0.3)" },
  { x: 44, y: 74, size: 1, colour: "rgba(255, 255, 255, 0.5)" },
  { x: 51, y: 19, size: 1, colour: "rgba(255, 255, 255, 0.45)" },
  { x: 57, y: 91, size: 1, colour: "rgba(255, 255, 255, 0.35)" },
  { x: 62, y: 41, size: 1.5, colour: "rgba(168, 85, 247, 0.6)" },
  { x: 68, y: 6, size: 1, colour: "rgba(255, 255, 255, 0.55)" },
  { x: 73, y: 67, size: 1, colour: "rgba(255, 255, 255, 0.4)" },
  { x: 79, y: 28, size: 1, colour: "rgba(255, 255, 255, 0.3)" },
  { x: 84, y: 82, size: 1, colour: "rgba(236, 72, 153, 0.55)" },
  { x: 88, y: 47, size: 1, colour: "rgba(255, 255, 255, 0.5)" },
  { x: 92, y: 15, size: 1, colour: "rgba(255, 255, 255, 0.35)" },
  { x: 96, y: 58, size: 1, colour: "rgba(255, 255, 255, 0.45)" },
  { x: 3, y: 95, size: 1, colour: "rgba(255, 255, 255, 0.3)" },
];
