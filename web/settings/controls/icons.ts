// The icon set: 24 × 24 drawings in the current text colour, each a list of
// path data. Most are outlines; a few are filled shapes.

const circle = (cx: number, cy: number, r: number) =>
  `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;

const STAR = "M12 2.5l2.9 6 6.6.9-4.8 4.6 1.2 6.5L12 17.4l-5.9 3.1 1.2-6.5-4.8-4.6 6.6-.9z";

export const ICONS = {
  globe: [
    circle(12, 12, 9),
    "M3 12h18",
    "M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z",
  ],
  layers: ["M12 3l9 5-9 5-9-5z", "M3 12.5l9 5 9-5", "M3 16.5l9 5 9-5"],
  sparkles: [
    "M10 3l1.6 4.4L16 9l-4.4 1.6L10 15l-1.6-4.4L4 9l4.4-1.6z",
    "M18 14l.8 2.2L21 17l-2.2.8L18 20l-.8-2.2L15 17l2.2-.8z",
    "M18 3v3",
    "M16.5 4.5h3",
  ],
  chart: ["M4 20V4", "M4 20h16", "M8 16v-5", "M12 16V8", "M16 16v-8", "M20 16V6"],
  palette: [
    "M12 3a9 9 0 1 0 0 18c1.1 0 1.7-.9 1.3-1.9-.5-1.2.3-2.1 1.5-2.1H17a4 4 0 0 0 4-4c0-5.5-4-10-9-10z",
    circle(7.5, 11, 1.2),
    circle(10, 7, 1.2),
    circle(15, 7.5, 1.2),
  ],
  wind: ["M3 8h11a3 3 0 1 0-3-3", "M3 12h15a3 3 0 1 1-3 3", "M3 16h7"],
  zap: ["M13 2L4 14h7l-1 8 9-12h-7z"],
  moon: ["M20 14.5A8.5 8.5 0 1 1 9.5 4a7 7 0 0 0 10.5 10.5z"],
  atom: [
    circle(12, 12, 1.5),
    "M12 3c4.5 0 5 4 5 9s-.5 9-5 9-5-4-5-9 .5-9 5-9z",
    "M4.2 7.5c2.2-3.9 6 -2.3 10.3.2s7.5 5.4 5.3 9.3-6 2.3-10.3-.2-7.5-5.4-5.3-9.3z",
  ],
  eye: ["M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z", circle(12, 12, 3)],
  droplet: ["M12 3s6 6.4 6 11a6 6 0 0 1-12 0c0-4.6 6-11 6-11z"],
  settings: [
    circle(12, 12, 3),
    "M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1",
    circle(12, 12, 7),
  ],
  wrench: [
    "M14.7 6.3a4 4 0 0 0 5 5L21 10a6 6 0 0 1-7.6 7.6L6 21l-3-3 3.4-7.4A6 6 0 0 1 14 3l-1.3 1.3a4 4 0 0 0 2 2z",
  ],
  save: ["M5 3h11l3 3v15H5z", "M8 3v5h7V3", "M8 21v-7h8v7"],
  x: ["M6 6l12 12", "M18 6L6 18"],
  alert: ["M12 3L2 20h20z", "M12 9v5", "M12 17v.5"],
  check: ["M4 12.5l5 5L20 6.5"],
  star: [STAR],
  dice: [
    "M5 4h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z",
    circle(8.5, 8.5, 1),
    circle(15.5, 15.5, 1),
    circle(12, 12, 1),
    circle(15.5, 8.5, 1),
    circle(8.5, 15.5, 1),
  ],
  cpu: [
    "M7 7h10v10H7z",
    "M10 10h4v4h-4z",
    "M9 3v4M15 3v4M9 17v4M15 17v4M3 9h4M3 15h4M17 9h4M17 15h4",
  ],
  shuffle: [
    "M3 7h4c5 0 5 10 10 10h4",
    "M3 17h4c2 0 3-1.5 4-3",
    "M13 10c1-1.5 2-3 4-3h4",
    "M18 4l3 3-3 3",
    "M18 14l3 3-3 3",
  ],
  circle: [circle(12, 12, 8)],
  "circle-filled": [circle(12, 12, 8)],
  triangle: ["M12 4l9 16H3z"],
  diamond: ["M12 2l8 10-8 10-8-10z"],
  hexagon: ["M12 2.5l8.2 4.75v9.5L12 21.5l-8.2-4.75v-9.5z"],
  cross: ["M9.5 3h5v6.5H21v5h-6.5V21h-5v-6.5H3v-5h6.5z"],
  heart: ["M12 20.5S3 15 3 8.8A4.8 4.8 0 0 1 12 6.5a4.8 4.8 0 0 1 9 2.3C21 15 12 20.5 12 20.5z"],
  flame: [
    "M12 2c1 4 5 6 5 11a5 5 0 0 1-10 0c0-2.5 1.3-4 2.3-5 .2 1.7 1 2.7 2 3.2C11 8.5 11 5 12 2z",
  ],
  orbit: [circle(12, 12, 2.5), "M3 12a9 4 0 1 0 18 0a9 4 0 1 0-18 0", circle(19.5, 9, 1)],
  compass: [circle(12, 12, 9), "M15.5 8.5l-2 5-5 2 2-5z"],
  web: [
    circle(12, 12, 9),
    "M12 3v18M3 12h18M5.6 5.6l12.8 12.8M18.4 5.6L5.6 18.4",
    circle(12, 12, 4.5),
  ],
  burst: [
    "M12 1.5l2 6.2 5.8-3-3 5.8 6.2 2-6.2 2 3 5.8-5.8-3-2 6.2-2-6.2-5.8 3 3-5.8-6.2-2 6.2-2-3-5.8 5.8 3z",
  ],
  waves: [
    "M2 8c2.5-2 5-2 7.5 0s5 2 7.5 0 3.5-1.5 5 0",
    "M2 13c2.5-2 5-2 7.5 0s5 2 7.5 0 3.5-1.5 5 0",
    "M2 18c2.5-2 5-2 7.5 0s5 2 7.5 0 3.5-1.5 5 0",
  ],
  sun: [
    circle(12, 12, 4),
    "M12 2v2.5M12 19.5V22M2 12h2.5M19.5 12H22M4.9 4.9l1.8 1.8M17.3 17.3l1.8 1.8M4.9 19.1l1.8-1.8M17.3 6.7l1.8-1.8",
  ],
  ghost: [
    "M5 21V10a7 7 0 0 1 14 0v11l-2.3-1.8L14.3 21 12 19.2 9.7 21l-2.4-1.8z",
    circle(9.5, 10, 1),
    circle(14.5, 10, 1),
  ],
  leaf: ["M5 19C4 11 9 4 20 4c0 11-7 16-15 15z", "M5 19L13 11"],
  magnet: ["M5 3v9a7 7 0 0 0 14 0V3h-4v9a3 3 0 0 1-6 0V3z", "M5 7h4M15 7h4"],
  satellite: [
    "M7 10l3-3 7 7-3 3z",
    "M4 13l3-3M11 6l3-3",
    "M3 9l3 3M12 2l3 3",
    "M16 19a3 3 0 0 0 3-3",
    "M16 22a6 6 0 0 0 6-6",
  ],
  map: ["M3 6l6-3 6 3 6-3v15l-6 3-6-3-6 3z", "M9 3v15", "M15 6v15"],
  crystal: ["M12 2l6 7-6 13-6-13z", "M6 9h12", "M12 2v20"],
  microscope: ["M9 3h4l-1 9H10z", "M8 12h6", "M11 12v3", "M5 21h14", "M16 9a5 5 0 0 1-1 10H8"],
  comet: [circle(17, 7, 3.5), "M14.5 9.5L4 20", "M13 6L6 13", "M18 10l-7 7"],
  refresh: ["M20 4v5h-5", "M4 20v-5h5", "M19.5 9A8 8 0 0 0 5 7.5", "M4.5 15A8 8 0 0 0 19 16.5"],
} as const satisfies Record<string, readonly string[]>;

export type IconName = keyof typeof ICONS;

export const FILLED_ICONS: ReadonlySet<IconName> = new Set<IconName>([
  "circle-filled",
  "star",
  "heart",
  "zap",
  "flame",
  "diamond",
  "burst",
  "cross",
]);

export function isIconName(name: string): name is IconName {
  return Object.hasOwn(ICONS, name);
}

const ENERGY_ICONS: Readonly<Record<string, IconName>> = {
  ethereal: "circle",
  organic: "leaf",
  aggressive: "triangle",
  void: "circle-filled",
  minimal: "diamond",
  cyber: "hexagon",
  luminous: "star",
  chaotic: "burst",
};

// A bundle shows its own icon when the set has one, else its energy's.
export function bundleIcon(icon: string, energy: string): IconName {
  if (isIconName(icon)) return icon;
  return Object.hasOwn(ENERGY_ICONS, energy) ? ENERGY_ICONS[energy] : "sparkles";
}
