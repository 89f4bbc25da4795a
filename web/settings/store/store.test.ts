import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_GLOBAL,
  DEFAULT_TRAIL,
  GLOBAL_STORAGE_KEY,
  TRAILS_STORAGE_KEY,
  type GlobalConfig,
  type SettingsPayload,
  type TrailConfig,
} from "../../shared/settings";
import { createSettingsStore, SEND_WINDOW_MS, type SettingsState, type SettingsStore } from ".";

interface Harness {
  store: SettingsStore;
  stored: Map<string, string>;
  writes: string[];
  sends: SettingsPayload[];
  calls: { cmd: string; args: Record<string, unknown> }[];
  states: SettingsState[];
  failWrites(on: boolean): void;
  answer(result: Promise<unknown>): void;
}

function setup(initial: Record<string, unknown> = {}): Harness {
  const stored = new Map<string, string>();
  for (const [key, value] of Object.entries(initial)) stored.set(key, JSON.stringify(value));
  const writes: string[] = [];
  const sends: SettingsPayload[] = [];
  const calls: Harness["calls"] = [];
  let failing = false;
  let next: Promise<unknown> = Promise.resolve({ enabled: true });
  const store = createSettingsStore({
    storage: {
      getItem: (key) => stored.get(key) ?? null,
      setItem: (key, value) => {
        writes.push(key);
        if (failing) throw new Error("QuotaExceededError");
        stored.set(key, value);
      },
    },
    call: (cmd, args) => {
      calls.push({ cmd, args });
      return next;
    },
    fire: (cmd, args) => {
      expect(cmd).toBe("broadcast_settings");
      // The wire form: one `payload` whose `global` comes before `trails`.
      expect(Object.keys(args)).toEqual(["payload"]);
      const payload = args.payload as SettingsPayload;
      expect(Object.keys(payload)).toEqual(["global", "trails"]);
      sends.push(JSON.parse(JSON.stringify(payload)) as SettingsPayload);
    },
  });
  const states: SettingsState[] = [];
  store.subscribe((s) => states.push(s));
  states.length = 0;
  return {
    store,
    stored,
    writes,
    sends,
    calls,
    states,
    failWrites: (on) => {
      failing = on;
    },
    answer: (result) => {
      next = result;
    },
  };
}

function storedTrails(h: Harness): TrailConfig[] {
  return JSON.parse(h.stored.get(TRAILS_STORAGE_KEY) ?? "null") as TrailConfig[];
}

function storedGlobal(h: Harness): GlobalConfig {
  return JSON.parse(h.stored.get(GLOBAL_STORAGE_KEY) ?? "null") as GlobalConfig;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("loading", () => {
  it("starts from the stored records, sanitised, on the first tab with empty history", () => {
    const h = setup({
      [TRAILS_STORAGE_KEY]: [
        { leashLength: 900, name: "  " },
        { enabled: true, renderMode: "Dots" },
      ],
      [GLOBAL_STORAGE_KEY]: { activeTrailCount: 2, autoSwapInterval: 20, extra: 1 },
    });
    const s = h.store.getState();
    expect(s.trails.map((t) => [t.name, t.enabled, t.leashLength, t.renderMode])).toEqual([
      ["Trail 1", true, 900, "dots"],
      ["Trail 2", true, 70, "dots"],
      ["Trail 3", false, 70, "dots"],
      ["Trail 4", false, 70, "dots"],
    ]);
    expect(s.global).toEqual({ ...DEFAULT_GLOBAL, activeTrailCount: 2 });
    expect(s).toMatchObject({
      activeTab: 0,
      activePreset: null,
      undoStack: [],
      redoStack: [],
      canUndo: false,
      canRedo: false,
    });
    expect(h.writes).toEqual([]);
    expect(h.sends).toEqual([]);
  });
});

describe("actions", () => {
  // action, storage keys written, state checks after it
  const T = TRAILS_STORAGE_KEY;
  const G = GLOBAL_STORAGE_KEY;
  it.each<[string, (s: SettingsStore) => void, string[], (s: SettingsState) => void]>([
    [
      "setTrail",
      (s) => s.setTrail(1, { leashLength: 120, colorPrimary: "#112233" }),
      [T],
      (s) => {
        expect(s.trails[1]).toMatchObject({ leashLength: 120, colorPrimary: "#112233" });
        expect(s.trails[1].name).toBe("Trail 2");
        expect(s.activePreset).toBeNull();
      },
    ],
    [
      "setAllTrails",
      (s) => s.setAllTrails({ orbRadius: 30 }),
      [T],
      (s) => {
        expect(s.trails.map((t) => t.orbRadius)).toEqual([30, 30, 30, 30]);
        expect(s.trails.map((t) => t.name)).toEqual(["Trail 1", "Trail 2", "Trail 3", "Trail 4"]);
        expect(s.activePreset).toBeNull();
      },
    ],
    [
      "resetTrail",
      (s) => s.resetTrail(2),
      [T, G],
      (s) => {
        expect(s.trails[2]).toEqual({ ...DEFAULT_TRAIL, name: "Trail 3", enabled: true });
        expect(s.activePreset).toBeNull();
      },
    ],
    [
      "setGlobal",
      (s) => s.setGlobal({ masterScale: 1.5, overlayEnabled: false }),
      [G],
      (s) => {
        expect(s.global.masterScale).toBe(1.5);
        expect(s.global.overlayEnabled).toBe(true);
        expect(s.activePreset).toBe("minimal");
      },
    ],
    [
      "applyPreset",
      (s) => s.applyPreset(2, { renderMode: "spiral", name: "Spiral" }),
      [T, G],
      (s) => {
        expect(s.trails[2]).toMatchObject({ renderMode: "spiral", name: "Spiral", enabled: true });
        expect(s.global.activeTrailCount).toBe(3);
        expect(s.activePreset).toBe("minimal");
      },
    ],
    [
      "applyBundle",
      (s) => s.applyBundle([{ name: "A" }, { name: "B" }], 2),
      [T, G],
      (s) => {
        expect(s.trails.map((t) => [t.name, t.enabled])).toEqual([
          ["A", true],
          ["B", true],
          ["Trail 3", false],
          ["Trail 4", false],
        ]);
        expect(s.global.activeTrailCount).toBe(2);
        expect(s.activePreset).toBeNull();
        expect(s.activeTab).toBe(0);
      },
    ],
  ])("%s writes its records, schedules a send and records undo", (_, act, keys, check) => {
    const h = setup();
    h.store.setActiveTab(3);
    h.store.setActivePreset("minimal");
    h.states.length = 0;
    act(h.store);
    const s = h.store.getState();
    expect(h.writes).toEqual(keys);
    check(s);
    expect(s).toMatchObject({ canUndo: true, canRedo: false });
    expect(s.undoStack).toHaveLength(1);
    expect(h.states).toEqual([s]);
    expect(h.sends).toHaveLength(0);
    vi.advanceTimersByTime(80);
    expect(h.sends).toEqual([{ global: s.global, trails: s.trails }]);
    // What was written is what the next start loads.
    if (keys.includes(T)) expect(storedTrails(h)).toEqual(s.trails);
    if (keys.includes(G)) expect(storedGlobal(h)).toEqual(s.global);
  });

  it("keeps records whole: unknown keys and undefined values are not merged", () => {
    const h = setup();
    h.store.setTrail(0, { bogus: 1, orbRadius: undefined } as unknown as Partial<TrailConfig>);
    h.store.setGlobal({ nonsense: true } as unknown as Partial<GlobalConfig>);
    const s = h.store.getState();
    expect(Object.keys(s.trails[0])).toEqual(Object.keys(DEFAULT_TRAIL));
    expect(s.trails[0].orbRadius).toBe(14);
    expect(Object.keys(s.global)).toEqual(Object.keys(DEFAULT_GLOBAL));
  });

  it("leaves everything alone for a slot outside 0 to 3", () => {
    const h = setup();
    h.store.setTrail(4, { orbRadius: 3 });
    h.store.applyPreset(-1, { orbRadius: 3 });
    h.store.resetTrail(7);
    expect(h.store.getState().trails).toHaveLength(4);
    expect(h.store.getState().canUndo).toBe(false);
    expect(h.writes).toEqual([]);
  });

  it("setActiveTab, setActivePreset and pushToOverlay record nothing and write nothing", () => {
    const h = setup();
    h.store.setActiveTab(-1);
    h.store.setActivePreset("nexusWeb");
    h.store.pushToOverlay();
    h.store.pushToOverlay();
    const s = h.store.getState();
    expect(s).toMatchObject({ activeTab: -1, activePreset: "nexusWeb", canUndo: false });
    expect(h.states).toHaveLength(2);
    expect(h.writes).toEqual([]);
    vi.advanceTimersByTime(80);
    expect(h.sends).toEqual([{ global: s.global, trails: s.trails }]);
  });
});

describe("applyPreset and applyBundle", () => {
  it.each([
    [2, 1, 3],
    [0, 4, 4],
    [1, 3, 3],
  ])("a preset on slot %i with %i trails in use leaves %i in use", (slot, count, expected) => {
    const h = setup({ [GLOBAL_STORAGE_KEY]: { activeTrailCount: count } });
    h.store.applyPreset(slot, { orbRadius: 9 });
    expect(h.store.getState().global.activeTrailCount).toBe(expected);
    expect(h.store.getState().trails[slot].enabled).toBe(true);
  });

  it("fills unlisted fields from the defaults for one slot, but keeps them under setAllTrails", () => {
    const h = setup();
    h.store.setAllTrails({ orbRadius: 40, damping: 25, name: "Mine" });
    h.store.applyPreset(1, { damping: 5, name: "" });
    h.store.setAllTrails({ damping: 7 });
    const [a, b] = h.store.getState().trails;
    expect([a.orbRadius, a.damping, a.name]).toEqual([40, 7, "Mine"]);
    // An empty preset name keeps the slot's own.
    expect([b.orbRadius, b.damping, b.name]).toEqual([14, 7, "Mine"]);
  });

  it("scales leashes by 1.35, halves up, with 95 for a trail that names none", () => {
    const h = setup();
    h.store.applyBundle([{ leashLength: 100 }, {}, { leashLength: 10 }, { leashLength: 45 }], 4);
    expect(h.store.getState().trails.map((t) => t.leashLength)).toEqual([135, 95, 14, 61]);
    expect(h.store.getState().trails.map((t) => t.name)).toEqual([
      "Trail 1",
      "Trail 2",
      "Trail 3",
      "Trail 4",
    ]);
  });

  it("uses only the first n trails and switches the rest off, keeping their records", () => {
    const h = setup();
    h.store.setTrail(2, { orbRadius: 33 });
    h.store.applyBundle([{ name: "X" }, { name: "Y" }, { name: "Z" }], 2);
    const t = h.store.getState().trails;
    expect(t.map((x) => [x.name, x.enabled])).toEqual([
      ["X", true],
      ["Y", true],
      ["Trail 3", false],
      ["Trail 4", false],
    ]);
    expect(t[2].orbRadius).toBe(33);
  });

  it("switches on a slot the list does not cover, keeping its record", () => {
    const h = setup();
    h.store.setTrail(2, { orbRadius: 33 });
    h.store.applyBundle([{ name: "X" }, { name: "Y" }], 3);
    const t = h.store.getState().trails[2];
    expect([t.name, t.enabled, t.orbRadius]).toEqual(["Trail 3", true, 33]);
    expect(h.store.getState().global.activeTrailCount).toBe(3);
  });
});

describe("send window", () => {
  it("sends the latest records once per 80 ms window, which later changes do not extend", () => {
    const h = setup();
    h.store.setTrail(0, { orbRadius: 1 });
    vi.advanceTimersByTime(50);
    h.store.setTrail(0, { orbRadius: 2 });
    vi.advanceTimersByTime(29);
    expect(h.sends).toHaveLength(0);
    h.store.setTrail(0, { orbRadius: 3 });
    vi.advanceTimersByTime(1);
    expect(h.sends.map((p) => p.trails[0].orbRadius)).toEqual([3]);
    vi.advanceTimersByTime(1000);
    expect(h.sends).toHaveLength(1);
  });

  it("drags for three seconds: one undo entry, one send per window, one write per change", () => {
    const h = setup();
    const changes = Math.floor(3000 / 16) + 1;
    for (let i = 0; i < changes; i++) {
      h.store.setTrail(0, { leashLength: 20 + i });
      vi.advanceTimersByTime(16);
    }
    vi.advanceTimersByTime(1000);
    expect(h.writes).toHaveLength(changes);
    expect(h.store.getState().undoStack).toHaveLength(1);
    expect(h.store.getState().undoStack[0].trails[0].leashLength).toBe(70);
    // A window opens at each change made with no window open and closes 80 ms
    // later with the change made 16 ms before it: every fifth change.
    expect(h.sends).toHaveLength(Math.ceil(changes / 5));
    expect(h.sends.map((p) => p.trails[0].leashLength).slice(0, 3)).toEqual([24, 29, 34]);
    expect(h.sends.at(-1)?.trails[0].leashLength).toBe(20 + changes - 1);
  });
});

describe("undo bursts", () => {
  it.each([
    [400, 1],
    [499, 1],
    [500, 2],
    [600, 2],
  ])("two changes %i ms apart give %i undo entries", (gap, entries) => {
    const h = setup();
    h.store.setTrail(0, { orbRadius: 1 });
    vi.advanceTimersByTime(gap);
    h.store.setTrail(0, { orbRadius: 2 });
    expect(h.store.getState().undoStack).toHaveLength(entries);
  });

  it("joins a setGlobal and a setTrail into one step, and undo restores both", () => {
    const h = setup();
    h.store.setGlobal({ masterOpacity: 0.5 });
    vi.advanceTimersByTime(300);
    h.store.setTrail(0, { orbRadius: 40 });
    expect(h.store.getState().undoStack).toHaveLength(1);
    h.store.undo();
    const s = h.store.getState();
    expect(s.global.masterOpacity).toBe(1);
    expect(s.trails[0].orbRadius).toBe(14);
    expect(s.canUndo).toBe(false);
  });

  it("keeps the last 50 of 51 bursts; the first state is out of reach", () => {
    const h = setup();
    for (let i = 1; i <= 51; i++) {
      h.store.setTrail(0, { orbRadius: i });
      vi.advanceTimersByTime(500);
    }
    expect(h.store.getState().undoStack).toHaveLength(50);
    for (let i = 0; i < 60; i++) h.store.undo();
    expect(h.store.getState().trails[0].orbRadius).toBe(1);
    expect(h.store.getState().canUndo).toBe(false);
    expect(h.store.getState().redoStack).toHaveLength(50);
  });

  it("starts a new entry after an undo even within 500 ms", () => {
    const h = setup();
    h.store.setTrail(0, { orbRadius: 1 });
    vi.advanceTimersByTime(600);
    h.store.setTrail(0, { orbRadius: 2 });
    h.store.undo();
    h.store.setTrail(0, { orbRadius: 3 });
    h.store.setTrail(0, { orbRadius: 4 });
    const s = h.store.getState();
    expect(s.undoStack.map((e) => e.trails[0].orbRadius)).toEqual([14, 1]);
    expect(s.redoStack).toEqual([]);
    expect(s.canRedo).toBe(false);
  });
});

describe("undo and redo", () => {
  it("moves between states, restoring the tab, clearing the preset and sending at once", () => {
    const h = setup();
    h.store.setActiveTab(1);
    h.store.setTrail(1, { orbRadius: 20 });
    vi.advanceTimersByTime(600);
    h.store.setActiveTab(2);
    h.store.applyPreset(2, { orbRadius: 30 });
    h.store.setActivePreset("heartbeat");
    h.writes.length = 0;
    h.sends.length = 0;
    // The scheduled send is replaced by the immediate one.
    h.store.undo();
    let s = h.store.getState();
    expect(s.trails[2].orbRadius).toBe(14);
    expect(s.trails[1].orbRadius).toBe(20);
    expect(s).toMatchObject({ activeTab: 2, activePreset: null, canUndo: true, canRedo: true });
    expect(h.writes).toEqual([TRAILS_STORAGE_KEY, GLOBAL_STORAGE_KEY]);
    expect(h.sends).toHaveLength(1);
    expect(h.sends[0].trails[2].orbRadius).toBe(14);
    vi.advanceTimersByTime(1000);
    expect(h.sends).toHaveLength(1);

    h.store.undo();
    s = h.store.getState();
    expect(s.trails[1].orbRadius).toBe(14);
    expect(s).toMatchObject({ activeTab: 1, canUndo: false, canRedo: true });
    expect(s.redoStack).toHaveLength(2);

    h.store.setActiveTab(3);
    h.store.redo();
    s = h.store.getState();
    expect(s.trails[1].orbRadius).toBe(20);
    expect(s).toMatchObject({ activeTab: 2, canUndo: true, canRedo: true });
    h.store.redo();
    s = h.store.getState();
    expect(s.trails[2].orbRadius).toBe(30);
    expect(s.global.activeTrailCount).toBe(3);
    expect(s).toMatchObject({ activeTab: 2, canUndo: true, canRedo: false });
    expect(h.sends).toHaveLength(4);
    expect(h.stored.get(TRAILS_STORAGE_KEY)).toBe(JSON.stringify(s.trails));
  });

  it("does nothing at all with an empty stack", () => {
    const h = setup();
    h.store.undo();
    h.store.redo();
    vi.advanceTimersByTime(1000);
    expect(h.writes).toEqual([]);
    expect(h.sends).toEqual([]);
    expect(h.states).toEqual([]);
  });

  it("never restores the overlay switch", async () => {
    const h = setup();
    h.store.setGlobal({ masterScale: 2 });
    h.answer(Promise.resolve({ enabled: false }));
    await h.store.setOverlayEnabled(false);
    h.store.undo();
    expect(h.store.getState().global).toMatchObject({ overlayEnabled: false, masterScale: 1 });
    expect(h.sends.at(-1)?.global.overlayEnabled).toBe(false);
    h.store.applyNativeOverlayStatus({ enabled: true });
    h.store.redo();
    expect(h.store.getState().global).toMatchObject({ overlayEnabled: true, masterScale: 2 });
  });
});

describe("overlay switch", () => {
  it.each([
    [true, true, true],
    [true, false, false],
    [false, false, true],
  ])(
    "asked for %s, the host answering %s, stores and sends the answer and yields %s",
    async (asked, answered, result) => {
      const h = setup({ [GLOBAL_STORAGE_KEY]: { overlayEnabled: !answered } });
      h.answer(Promise.resolve({ enabled: answered, revision: 3, windows: [], errors: [] }));
      await expect(h.store.setOverlayEnabled(asked)).resolves.toBe(result);
      expect(h.calls).toEqual([{ cmd: "set_overlay_enabled", args: { enabled: asked } }]);
      expect(h.store.getState().global.overlayEnabled).toBe(answered);
      expect(storedGlobal(h).overlayEnabled).toBe(answered);
      expect(h.sends.map((p) => p.global.overlayEnabled)).toEqual([answered]);
      expect(h.store.getState().canUndo).toBe(false);
    },
  );

  it.each([
    ["a rejected call", () => Promise.reject(new Error("main thread callback did not complete"))],
    ["an answer without enabled", () => Promise.resolve(null)],
  ])("on %s logs, keeps the state and yields false", async (_, answer) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const h = setup();
    h.answer(answer());
    await expect(h.store.setOverlayEnabled(false)).resolves.toBe(false);
    expect(errors).toHaveBeenCalledTimes(1);
    expect(errors.mock.calls[0][0]).toBe("[overlay] failed to change native overlay state:");
    expect(h.store.getState().global.overlayEnabled).toBe(true);
    expect(h.writes).toEqual([]);
    expect(h.sends).toEqual([]);
    expect(h.states).toEqual([]);
  });

  it("builds on the state current after the wait", async () => {
    const h = setup();
    let resolve: (v: unknown) => void = () => {};
    h.answer(new Promise((r) => (resolve = r)));
    const pending = h.store.setOverlayEnabled(false);
    h.store.setGlobal({ masterOpacity: 0.4 });
    h.store.setTrail(0, { orbRadius: 3 });
    resolve({ enabled: false });
    await expect(pending).resolves.toBe(true);
    const s = h.store.getState();
    expect(s.global).toMatchObject({ overlayEnabled: false, masterOpacity: 0.4 });
    expect(storedGlobal(h)).toEqual(s.global);
    expect(h.sends).toEqual([{ global: s.global, trails: s.trails }]);
    expect(h.sends[0].trails[0].orbRadius).toBe(3);
  });

  it.each([
    ["answers", () => Promise.resolve({ enabled: false }), [false, false]],
    ["refuses", () => Promise.reject(new Error("overlay state lock poisoned")), [false, true]],
  ])(
    "carries the asked switch in an edit's send that falls in the wait; the host %s",
    async (_, answer, switches) => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      const h = setup();
      let settle: () => void = () => {};
      const held = new Promise<void>((r) => (settle = r));
      h.answer(held.then(answer));
      // The edit's window is open when the switch is clicked, and closes in the wait.
      h.store.setGlobal({ masterOpacity: 0.4 });
      vi.advanceTimersByTime(40);
      const pending = h.store.setOverlayEnabled(false);
      vi.advanceTimersByTime(SEND_WINDOW_MS);
      expect(h.sends.map((p) => [p.global.overlayEnabled, p.global.masterOpacity])).toEqual([
        [false, 0.4],
      ]);
      settle();
      await pending;
      // The answer's send, or on a refusal the state held (the host may have
      // taken the switch from the send).
      expect(h.sends.map((p) => p.global.overlayEnabled)).toEqual(switches);
      expect(h.store.getState().global.overlayEnabled).toBe(switches[1]);
      // Later edits carry the state held again.
      h.store.setGlobal({ masterOpacity: 0.5 });
      vi.advanceTimersByTime(SEND_WINDOW_MS);
      expect(h.sends.at(-1)?.global.overlayEnabled).toBe(switches[1]);
    },
  );

  it("follows the host's event only when it differs, without sending", () => {
    const h = setup();
    h.store.applyNativeOverlayStatus({ enabled: true });
    expect(h.writes).toEqual([]);
    expect(h.states).toEqual([]);
    h.store.applyNativeOverlayStatus({ enabled: false });
    expect(h.store.getState().global.overlayEnabled).toBe(false);
    expect(h.writes).toEqual([GLOBAL_STORAGE_KEY]);
    expect(h.states).toHaveLength(1);
    h.store.applyNativeOverlayStatus({ enabled: "no" } as unknown as { enabled: boolean });
    vi.advanceTimersByTime(1000);
    expect(h.sends).toEqual([]);
    expect(h.store.getState().canUndo).toBe(false);
  });
});

describe("failures and observers", () => {
  it("goes on with the state and the send when storage refuses a write", () => {
    const h = setup();
    h.failWrites(true);
    h.store.setTrail(0, { orbRadius: 44 });
    h.store.setGlobal({ masterScale: 0.5 });
    expect(h.store.getState().trails[0].orbRadius).toBe(44);
    expect(h.writes).toEqual([TRAILS_STORAGE_KEY, GLOBAL_STORAGE_KEY]);
    expect(h.stored.size).toBe(0);
    vi.advanceTimersByTime(80);
    expect(h.sends[0].trails[0].orbRadius).toBe(44);
    expect(h.sends[0].global.masterScale).toBe(0.5);
  });

  it("tells every observer, once at subscription and after each change, until it leaves", () => {
    const h = setup();
    const seen: number[] = [];
    const leave = h.store.subscribe((s) => seen.push(s.trails[0].orbRadius));
    h.store.setTrail(0, { orbRadius: 5 });
    leave();
    h.store.setTrail(0, { orbRadius: 6 });
    expect(seen).toEqual([14, 5]);
  });

  it("still tells the other observers when one throws, then passes the error on", () => {
    const h = setup();
    h.store.subscribe((s) => {
      if (s.trails[0].orbRadius === 5) throw new Error("draw failed");
    });
    expect(() => h.store.setTrail(0, { orbRadius: 5 })).toThrow("draw failed");
    expect(h.states).toHaveLength(1);
    expect(h.store.getState().trails[0].orbRadius).toBe(5);
    expect(h.writes).toEqual([TRAILS_STORAGE_KEY]);
  });
});
