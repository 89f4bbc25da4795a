import { describe, expect, it } from "vitest";
import {
  DEFAULT_GLOBAL,
  DEFAULT_TRAIL,
  GLOBAL_CHECKS,
  loadGlobal,
  loadTrails,
  mergeGlobalPayload,
  mergeTrailsPayload,
  sanitizeRecord,
  slotDefault,
  TRAIL_CHECKS,
  type StorageReader,
} from "./settings";

function storage(entries: Record<string, string>): StorageReader {
  return { getItem: (key) => entries[key] ?? null };
}

const trailsStored = (value: unknown) => storage({ "velix-trails": JSON.stringify(value) });
const globalStored = (value: unknown) => storage({ "velix-global": JSON.stringify(value) });

describe("records", () => {
  it("keeps the field order and count of the tables", () => {
    const trailKeys = Object.keys(DEFAULT_TRAIL);
    expect(trailKeys).toHaveLength(59);
    expect(trailKeys.slice(0, 3)).toEqual(["enabled", "name", "leashLength"]);
    expect(trailKeys.at(-1)).toBe("showTether");
    expect(Object.keys(DEFAULT_GLOBAL)).toHaveLength(16);
    expect(Object.keys(DEFAULT_GLOBAL).at(-1)).toBe("toggleHotkey");
  });

  it.each([
    [0, "Trail 1", true],
    [1, "Trail 2", false],
    [3, "Trail 4", false],
  ])("slot %i defaults to %s, enabled %s", (slot, name, enabled) => {
    const record = slotDefault(slot);
    expect(record).toEqual({ ...DEFAULT_TRAIL, name, enabled });
    expect(Object.keys(record)).toEqual(Object.keys(DEFAULT_TRAIL));
  });
});

describe("sanitizeRecord", () => {
  it.each([
    ["undefined", undefined],
    ["null", null],
    ["an array", [{ leashLength: 5 }]],
    ["a number", 7],
    ["a string", "{}"],
  ])("returns a copy of the defaults for %s", (_label, input) => {
    const result = sanitizeRecord(input, DEFAULT_TRAIL, TRAIL_CHECKS);
    expect(result).toEqual(DEFAULT_TRAIL);
    expect(result).not.toBe(DEFAULT_TRAIL);
  });

  it.each([
    ["a string where a number belongs", { leashLength: "70" }, "leashLength", 70],
    ["null", { leashLength: null }, "leashLength", 70],
    ["a non-finite number", { leashLength: Infinity }, "leashLength", 70],
    ["NaN", { stiffness: NaN }, "stiffness", 300],
    ["a number where a boolean belongs", { cometMode: 1 }, "cometMode", false],
    ["a blank name", { name: "   " }, "name", "Trail"],
    ["a capitalised enumeration value", { renderMode: "Dots" }, "renderMode", "dots"],
    ["an unknown texture", { textureOverlay: "plasma" }, "textureOverlay", "none"],
    ["a three-digit colour", { colorPrimary: "#0f8" }, "colorPrimary", "#00ffc8"],
    ["a colour without #", { colorSecondary: "7c3aed0" }, "colorSecondary", "#7c3aed"],
    ["a colour with a non-hex digit", { colorTertiary: "#ec489g" }, "colorTertiary", "#ec4899"],
  ])("keeps the default for %s", (_label, input, field, expected) => {
    const result = sanitizeRecord(input, DEFAULT_TRAIL, TRAIL_CHECKS);
    expect(result[field as keyof typeof result]).toBe(expected);
  });

  it.each([
    ["an out-of-range trail number", { leashLength: 900 }, "leashLength", 900],
    ["a fractional count", { particleCount: 23.4 }, "particleCount", 23.4],
    ["upper-case hex digits", { colorPrimary: "#00FFC8" }, "colorPrimary", "#00FFC8"],
    ["a name with surrounding blanks", { name: " Comet " }, "name", " Comet "],
    ["an unchecked string field", { idlePattern: "bounce" }, "idlePattern", "bounce"],
  ])("takes %s", (_label, input, field, expected) => {
    const result = sanitizeRecord(input, DEFAULT_TRAIL, TRAIL_CHECKS);
    expect(result[field as keyof typeof result]).toBe(expected);
  });

  it("judges each field on its own and drops unknown fields", () => {
    const result = sanitizeRecord(
      { leashLength: 120, stiffness: "hard", extra: 1, __proto__: { damping: 3 } },
      DEFAULT_TRAIL,
      TRAIL_CHECKS,
    );
    expect(result.leashLength).toBe(120);
    expect(result.stiffness).toBe(300);
    expect(result.damping).toBe(10);
    expect(Object.keys(result)).toEqual(Object.keys(DEFAULT_TRAIL));
  });

  it.each([
    ["activeTrailCount", 2.5, 1],
    ["activeTrailCount", 5, 1],
    ["activeTrailCount", 0, 1],
    ["activeTrailCount", 4, 4],
    ["autoSwapInterval", 20, 120],
    ["autoSwapInterval", 3600, 3600],
    ["masterScale", 2, 2],
    ["masterScale", 0.49, 1],
    ["masterOpacity", 0, 0],
    ["globalWindX", -100, -100],
    ["globalWindY", 100.5, 0],
    ["autoDimDelay", 2, 10],
    ["globalHueShift", 360, 360],
    ["globalHueShift", -1, 0],
    ["performanceMode", "Auto", "auto"],
    ["performanceMode", "balanced", "balanced"],
  ])("global %s %j loads as %j", (field, value, expected) => {
    const result = sanitizeRecord({ [field]: value }, DEFAULT_GLOBAL, GLOBAL_CHECKS);
    expect(result[field as keyof typeof result]).toBe(expected);
  });
});

describe("loadTrails", () => {
  it("gives the slot defaults when nothing is stored", () => {
    const trails = loadTrails(storage({}));
    expect(trails).toEqual([0, 1, 2, 3].map(slotDefault));
  });

  it.each([
    ["text that is not JSON", storage({ "velix-trails": "[{" })],
    ["an empty entry", storage({ "velix-trails": "" })],
    ["an object", trailsStored({ 0: { name: "X" } })],
    [
      "a storage that throws",
      {
        getItem: () => {
          throw new Error("denied");
        },
      },
    ],
    ["no storage at all", null],
  ])("falls back to the slot defaults for %s", (_label, store) => {
    expect(loadTrails(store)).toEqual([0, 1, 2, 3].map(slotDefault));
  });

  it("fills missing slots with their defaults and ignores slots past the fourth", () => {
    const trails = loadTrails(
      trailsStored([
        { name: "Comet", leashLength: 200 },
        { enabled: true },
        ...Array.from({ length: 4 }, () => ({ name: "Extra" })),
      ]),
    );
    expect(trails).toHaveLength(4);
    expect(trails[0]).toMatchObject({ name: "Comet", leashLength: 200, enabled: true });
    expect(trails[1]).toMatchObject({ name: "Trail 2", enabled: true });
    expect(trails[3].name).toBe("Extra");

    const short = loadTrails(trailsStored([{}, { name: "B" }]));
    expect(short[2]).toEqual(slotDefault(2));
    expect(short[3]).toEqual(slotDefault(3));
  });

  it("falls back to the slot's own name and switch, not the bare default", () => {
    const trails = loadTrails(trailsStored([{}, { name: "" }, { name: "   ", enabled: "yes" }]));
    expect(trails.map((t) => [t.name, t.enabled])).toEqual([
      ["Trail 1", true],
      ["Trail 2", false],
      ["Trail 3", false],
      ["Trail 4", false],
    ]);
  });

  it("does not carry extra fields through a load and a write", () => {
    const trails = loadTrails(trailsStored([{ name: "A", legacyField: 3 }]));
    expect(JSON.stringify(trails)).not.toContain("legacyField");
  });
});

describe("loadGlobal", () => {
  it.each([
    ["nothing stored", storage({})],
    ["an empty array", globalStored([])],
    ["a bare number", globalStored(42)],
    ["null", globalStored(null)],
    ["broken JSON", storage({ "velix-global": "{" })],
  ])("gives the default record for %s", (_label, store) => {
    const global = loadGlobal(store);
    expect(global).toEqual(DEFAULT_GLOBAL);
    expect(global).not.toBe(DEFAULT_GLOBAL);
  });

  it("keeps valid fields and replaces invalid ones", () => {
    const global = loadGlobal(
      globalStored({ activeTrailCount: 3, masterScale: 9, overlayEnabled: false, junk: true }),
    );
    expect(global).toEqual({ ...DEFAULT_GLOBAL, activeTrailCount: 3, overlayEnabled: false });
  });

  it("keeps the valid entries of the app list and drops the rest", () => {
    const long = "x".repeat(101);
    const edge = "y".repeat(100);
    const many = Array.from({ length: 60 }, (_, i) => `App${i}`);
    const cases: [unknown, string[]][] = [
      [
        ["mpv", 7, "", long, edge, "mpv", null, ["Nested"], { a: 1 }],
        ["mpv", edge],
      ],
      [many, many.slice(0, 50)],
      ["mpv", []],
      [{ 0: "mpv", length: 1 }, []],
    ];
    for (const [hideOverApps, expected] of cases) {
      expect(loadGlobal(globalStored({ hideOverApps })).hideOverApps).toEqual(expected);
    }
  });

  it.each([
    ["Super+F9", "Super+F9"],
    ["", ""],
    ["T", "Ctrl+Alt+Shift+T"],
    ["Shift+T", "Ctrl+Alt+Shift+T"],
    [12, "Ctrl+Alt+Shift+T"],
  ])("reads the stored hotkey %j as %j", (toggleHotkey, expected) => {
    expect(loadGlobal(globalStored({ toggleHotkey })).toggleHotkey).toBe(expected);
  });
});

describe("payload merge", () => {
  it("overlays a sent global on the defaults, not on the previous values", () => {
    const global = mergeGlobalPayload({ masterOpacity: 0.5, activeTrailCount: 0 });
    expect(global).toEqual({ ...DEFAULT_GLOBAL, masterOpacity: 0.5, activeTrailCount: 0 });
  });

  it("rejects wrongly typed global fields", () => {
    expect(mergeGlobalPayload({ masterScale: "2", overlayEnabled: "no" })).toEqual(DEFAULT_GLOBAL);
  });

  it("keeps the current trails when the list is missing or empty", () => {
    expect(mergeTrailsPayload(undefined, 1)).toBeNull();
    expect(mergeTrailsPayload([], 1)).toBeNull();
    expect(mergeTrailsPayload({ 0: {} }, 1)).toBeNull();
  });

  it("enables a slot only below the trail count and when its record says so", () => {
    const trails = mergeTrailsPayload([{ enabled: true }, { enabled: true }, { enabled: true }], 2);
    expect(trails?.map((t) => t.enabled)).toEqual([true, true, false, false]);
  });

  it("counts a record without enabled as on at slot 0 only", () => {
    const trails = mergeTrailsPayload([{}, {}], 4);
    expect(trails?.map((t) => t.enabled)).toEqual([true, false, false, false]);
  });

  it("disables every slot for a trail count of 0", () => {
    const trails = mergeTrailsPayload([{ enabled: true }, { enabled: true }], 0);
    expect(trails?.some((t) => t.enabled)).toBe(false);
  });

  it("names a slot from its record, or Trail N for an empty or missing name", () => {
    const trails = mergeTrailsPayload([{ name: "Comet" }, { name: "" }, { name: 5 }], 4);
    expect(trails?.map((t) => t.name)).toEqual(["Comet", "Trail 2", "Trail 3", "Trail 4"]);
  });

  it("keeps unknown mode names for the renderer's fallbacks but rejects wrong types", () => {
    const trails = mergeTrailsPayload(
      [{ renderMode: "laser", leashLength: 600, stiffness: null, colorMode: 3 }],
      1,
    );
    expect(trails?.[0]).toMatchObject({
      renderMode: "laser",
      leashLength: 600,
      stiffness: 300,
      colorMode: "static",
    });
  });
});
