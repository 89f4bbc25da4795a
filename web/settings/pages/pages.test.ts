import { describe, expect, it, vi } from "vitest";
import {
  COLOR_MODES,
  DEFAULT_TRAIL,
  IDLE_PATTERNS,
  RENDER_MODES,
  TEXTURE_OVERLAYS,
  slotDefault,
  type TrailConfig,
} from "../../shared/settings";
import { bundleCardName, bundlesForFilter, hoverCardPosition, randomCardName } from "./bundles";
import {
  ALL_TAB,
  applyEdit,
  applyPresetOnTab,
  paletteEdit,
  resetAllTrails,
  shownTrail,
  trailTabs,
  type TrailEditActions,
} from "./editing";
import { BEHAVIOUR_SECTIONS, TRAIL_SECTIONS, isShown, type EditorRow } from "./fields";

const allRows: EditorRow[] = [...TRAIL_SECTIONS, ...BEHAVIOUR_SECTIONS].flatMap((s) => s.rows);
const rowFor = (field: string) => allRows.filter((r) => "field" in r && r.field === field);

describe("editor tables", () => {
  it("edit every trail field exactly once, except the slot's switch and name", () => {
    const fields = allRows.flatMap((r) => ("field" in r ? [r.field as string] : []));
    expect(new Set(fields).size).toBe(fields.length);
    const editable = Object.keys(DEFAULT_TRAIL).filter((k) => k !== "enabled" && k !== "name");
    expect([...fields].sort()).toEqual(editable.sort());
  });

  // field, label, min, max, step, suffix, shown while
  it.each([
    ["leashLength", "Leash Length", 20, 500, 1, "px", undefined],
    ["stiffness", "Stiffness", 50, 800, 10, undefined, undefined],
    ["damping", "Damping", 2, 30, 1, undefined, undefined],
    ["gravity", "Gravity", -100, 100, 1, undefined, undefined],
    ["gravityAngle", "Gravity Angle", 0, 360, 1, "°", undefined],
    ["gravityFalloff", "Gravity Falloff", 0, 1, 0.05, undefined, undefined],
    ["inertia", "Inertia", 0, 1, 0.05, undefined, undefined],
    ["friction", "Friction", 0, 1, 0.05, undefined, undefined],
    ["springTension", "Spring Tension", 0, 1, 0.05, undefined, undefined],
    ["turbulence", "Turbulence", 0, 1, 0.05, undefined, undefined],
    ["orbitalAttraction", "Orbital Pull", 0, 1, 0.05, undefined, undefined],
    ["windX", "Wind X", -100, 100, 1, undefined, undefined],
    ["windY", "Wind Y", -100, 100, 1, undefined, undefined],
    ["velocityDecay", "Velocity Decay", 0, 1, 0.05, undefined, undefined],
    ["particleCount", "Particle Count", 0, 200, 1, undefined, undefined],
    ["particleVariance", "Particle Var.", 0, 1, 0.05, undefined, undefined],
    ["orbRadius", "Orb Radius", 2, 50, 1, "px", undefined],
    ["sizeMin", "Size Min", 1, 20, 1, "px", undefined],
    ["sizeMax", "Size Max", 1, 50, 1, "px", undefined],
    ["sizeCurve", "Size Curve", 0, 1, 0.05, undefined, undefined],
    ["glowIntensity", "Glow Intensity", 0, 1, 0.05, undefined, undefined],
    ["bloomStrength", "Bloom Strength", 0, 1, 0.05, undefined, undefined],
    ["trailLength", "Trail Length", 2, 128, 1, undefined, undefined],
    ["trailWidth", "Trail Width", 1, 20, 0.5, "px", undefined],
    ["trailFadeCurve", "Fade Curve", 0, 1, 0.05, undefined, undefined],
    ["opacity", "Opacity", 0, 1, 0.05, undefined, undefined],
    ["colorCycleSpeed", "Cycle Speed", 0.1, 10, 0.1, undefined, "colorCycling"],
    ["burstFrequency", "Burst Freq.", 0, 1, 0.05, undefined, "randomBursts"],
    ["magneticRepulsion", "Magnetic Repulsion", 0, 1, 0.05, undefined, undefined],
    ["trailEchoInterval", "Echo Interval", 0.5, 5, 0.1, "s", "trailEcho"],
    ["breathSpeed", "Breath Speed", 0.1, 3, 0.1, undefined, "breathing"],
    ["breathDepth", "Breath Depth", 0, 1, 0.05, undefined, "breathing"],
    ["gravityWellStrength", "Well Strength", 0, 1, 0.05, undefined, "gravityWell"],
    ["afterimageCount", "Ghost Count", 2, 20, 1, undefined, "afterimages"],
    ["idleTimeout", "Idle Timeout", 0, 30, 1, "s", undefined],
    ["idleOrbitSpeed", "Orbit Speed", 0, 2, 0.1, undefined, "idleTimeout"],
  ])(
    "slider %s: %s, %f to %f step %f %s, shown while %s",
    (field, label, min, max, step, suffix, when) => {
      const [row] = rowFor(field);
      expect(row).toMatchObject({ kind: "slider", label, min, max, step });
      if (row.kind !== "slider") return;
      expect(row.suffix).toBe(suffix);
      const watched = row.when && ("on" in row.when ? row.when.on : row.when.positive);
      expect(watched).toBe(when);
      // A default outside its slider would leave the control unable to show it.
      const value = DEFAULT_TRAIL[row.field];
      expect(value).toBeGreaterThanOrEqual(min);
      expect(value).toBeLessThanOrEqual(max);
    },
  );

  it("offers exactly the names the stored records accept, under their labels", () => {
    const options = (field: string) => {
      const [row] = rowFor(field);
      return row.kind === "select" ? row.options : [];
    };
    expect(options("renderMode").map((o) => o.value)).toEqual([...RENDER_MODES]);
    expect(options("textureOverlay").map((o) => o.value)).toEqual([...TEXTURE_OVERLAYS]);
    expect(options("colorMode").map((o) => o.value)).toEqual([...COLOR_MODES]);
    expect(options("idlePattern").map((o) => o.value)).toEqual([...IDLE_PATTERNS]);
    expect(options("idlePattern").find((o) => o.value === "figure8")?.label).toBe("Figure 8");
    expect(options("renderMode").find((o) => o.value === "plasma-bolt")?.label).toBe("Plasma Bolt");
  });

  it("opens Physics, Visuals and Behaviors and closes Color and Idling at first", () => {
    const state = [...TRAIL_SECTIONS, ...BEHAVIOUR_SECTIONS].map((s) => [s.title, s.icon, s.open]);
    expect(state).toEqual([
      ["Physics", "atom", true],
      ["Visuals", "eye", true],
      ["Color", "droplet", false],
      ["Behaviors", "settings", true],
      ["Idling", "moon", false],
    ]);
  });

  it.each([
    ["colorCycleSpeed", { colorCycling: false }, false],
    ["colorCycleSpeed", { colorCycling: true }, true],
    ["idleOrbitSpeed", { idleTimeout: 0 }, false],
    ["idleOrbitSpeed", { idleTimeout: 0.5 }, true],
    ["idlePattern", { idleTimeout: 3 }, true],
    ["idlePattern", { idleTimeout: 0 }, false],
    ["afterimageCount", { afterimages: true }, true],
    ["magneticRepulsion", {}, true],
  ])("%s with %o is shown: %s", (field, over, shown) => {
    const [row] = rowFor(field);
    expect(isShown(row, { ...DEFAULT_TRAIL, ...over })).toBe(shown);
  });
});

function spyStore(): TrailEditActions & {
  [K in keyof TrailEditActions]: ReturnType<typeof vi.fn>;
} {
  return {
    setTrail: vi.fn(),
    setAllTrails: vi.fn(),
    resetTrail: vi.fn(),
    applyPreset: vi.fn(),
    setActivePreset: vi.fn(),
  };
}

describe("editing rule", () => {
  const trails: TrailConfig[] = [0, 1, 2, 3].map(slotDefault);

  it("shows a tab per slot in use, named and dotted by slot, then All", () => {
    const named = trails.map((t, i) => (i === 1 ? { ...t, name: "" } : t));
    expect(trailTabs(named, 2)).toEqual([
      { slot: 0, label: "Trail 1", dot: "#00f0ff", enabled: true },
      { slot: 1, label: "Trail 2", dot: "rgba(255,255,255,0.1)", enabled: false },
    ]);
    expect(trailTabs(trails, 4).map((t) => t.slot)).toEqual([0, 1, 2, 3]);
    expect(trailTabs(trails, 9)).toHaveLength(4);
  });

  it("sends an edit to the selected slot, or to every slot on All", () => {
    const store = spyStore();
    applyEdit(store, 1, { gravity: 5 });
    expect(store.setTrail).toHaveBeenCalledWith(1, { gravity: 5 });
    applyEdit(store, ALL_TAB, { gravity: 6 });
    expect(store.setAllTrails).toHaveBeenCalledWith({ gravity: 6 });
    expect(store.setTrail).toHaveBeenCalledTimes(1);
    expect(shownTrail(trails, ALL_TAB)).toBe(trails[0]);
    expect(shownTrail(trails, 2)).toBe(trails[2]);
  });

  it("applies a preset to one slot with applyPreset, on All over every slot, then marks it", () => {
    const preset = { key: "minimal", settings: { renderMode: "dots" } };
    const one = spyStore();
    applyPresetOnTab(one, 2, preset);
    expect(one.applyPreset).toHaveBeenCalledWith(2, preset.settings);
    expect(one.setAllTrails).not.toHaveBeenCalled();
    expect(one.setActivePreset).toHaveBeenCalledWith("minimal");
    const all = spyStore();
    applyPresetOnTab(all, ALL_TAB, preset);
    expect(all.setAllTrails).toHaveBeenCalledWith(preset.settings);
    expect(all.applyPreset).not.toHaveBeenCalled();
    expect(all.setActivePreset.mock.invocationCallOrder[0]).toBeGreaterThan(
      all.setAllTrails.mock.invocationCallOrder[0],
    );
  });

  it.each([
    [
      ["#1", "#2", "#3", "#4"],
      ["#3", "#2", "#4"],
    ],
    [
      ["#1", "#2", "#3"],
      ["#3", "#2", "#1"],
    ],
    [["#1"], ["#1", "#1", "#1"]],
  ])("palette %o sets primary, secondary, tertiary to %o", (colors, [p, s, t]) => {
    expect(paletteEdit(colors)).toEqual({ colorPrimary: p, colorSecondary: s, colorTertiary: t });
  });

  it("resets slots 0 to 3 in turn", () => {
    const store = spyStore();
    resetAllTrails(store);
    expect(store.resetTrail.mock.calls).toEqual([[0], [1], [2], [3]]);
  });
});

describe("presets page rules", () => {
  it("lists only the filter's bundles, in table order", () => {
    const table = [
      { name: "a", trailCount: 2 },
      { name: "b", trailCount: 3 },
      { name: "c", trailCount: 2 },
    ];
    expect(bundlesForFilter(table, 2).map((b) => b.name)).toEqual(["a", "c"]);
    expect(bundlesForFilter(table, 4)).toEqual([]);
    expect(bundleCardName({ name: "Twin Flames", trailCount: 2 })).toBe(
      "Apply Twin Flames bundle with 2 trails",
    );
    expect(randomCardName(3)).toBe("Generate random 3-trail bundle");
  });

  it.each([
    ["room to the right and below", 900, 700, 100, 100, 124, 124],
    ["near the right edge", 900, 700, 600, 100, 136, 124],
    ["near the bottom edge", 900, 700, 100, 500, 124, 176],
    ["near both", 900, 700, 880, 690, 416, 366],
    ["in a narrow panel", 300, 200, 150, 100, 4, 4],
    ["left edge after flipping", 500, 700, 200, 100, 4, 124],
  ])("%s", (_what, W, H, x, y, left, top) => {
    expect(hoverCardPosition(W, H, x, y)).toEqual({ left, top });
  });
});
