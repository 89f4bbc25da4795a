// The settings page's one store: the four trail records, the global record,
// the selected tab, the preset last applied and the undo and redo stacks.
// Every change goes through an action, which writes the changed records to
// storage at once, hands them to the send window (or sends them at once) and
// records an undo step; observers hear of every change afterwards.
//
// The store follows the Svelte store contract (`subscribe` calls the listener
// at once and on every change), so components can read it as `$store`.
import {
  DEFAULT_TRAIL,
  TRAIL_SLOTS,
  loadGlobal,
  loadTrails,
  slotName,
  type GlobalConfig,
  type TrailConfig,
} from "../../shared/settings";
import {
  UndoBurst,
  stepHistory,
  takeSnapshot,
  type HistoryStacks,
  type UndoSnapshot,
} from "./history";
import { writeGlobal, writeTrails, type SettingsStorage } from "./persistence";
import { SendWindow } from "./send-window";

export type { UndoSnapshot } from "./history";
export { UNDO_BURST_MS, UNDO_LIMIT } from "./history";
export { SEND_WINDOW_MS } from "./send-window";
export type { SettingsStorage } from "./persistence";

export interface SettingsStoreEnv {
  storage: SettingsStorage;
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  fire(cmd: string, args: Record<string, unknown>): void;
}

// The All tab: its edits go to every slot.
export const ALL_TRAILS_TAB = -1;

// A bundle trail's leash is this much longer than the preset's, so several
// orbs do not crowd each other.
export const BUNDLE_LEASH_FACTOR = 1.35;

export interface SettingsState {
  trails: TrailConfig[];
  global: GlobalConfig;
  activeTab: number;
  activePreset: string | null;
  undoStack: UndoSnapshot[];
  redoStack: UndoSnapshot[];
  canUndo: boolean;
  canRedo: boolean;
}

export type SettingsListener = (state: SettingsState) => void;

export interface SettingsStore {
  // The current state. It is replaced, never changed in place, on every change.
  getState(): SettingsState;
  subscribe(listener: SettingsListener): () => void;
  setTrail(slot: number, partial: Partial<TrailConfig>): void;
  setAllTrails(partial: Partial<TrailConfig>): void;
  resetTrail(slot: number): void;
  setGlobal(partial: Partial<GlobalConfig>): void;
  applyPreset(slot: number, settings: Partial<TrailConfig>): void;
  applyBundle(trails: readonly Partial<TrailConfig>[], trailCount: number): void;
  undo(): void;
  redo(): void;
  // Asks the host to switch the overlays; yields whether they are now as asked.
  setOverlayEnabled(enabled: boolean): Promise<boolean>;
  applyNativeOverlayStatus(status: { enabled: boolean }): void;
  setActivePreset(key: string | null): void;
  setActiveTab(tab: number): void;
  pushToOverlay(): void;
}

function isSlot(slot: number): boolean {
  return Number.isInteger(slot) && slot >= 0 && slot < TRAIL_SLOTS;
}

function hasOwn(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

// Merges a partial record over a complete one. Only the complete record's
// fields are taken, so a stray key never reaches storage or the overlays.
function merge<T extends object>(base: T, partial: Partial<T> | undefined): T {
  const out = { ...base };
  if (!partial) return out;
  const src = partial as Record<string, unknown>;
  const dst = out as Record<string, unknown>;
  for (const key of Object.keys(src)) {
    if (src[key] !== undefined && hasOwn(base, key)) dst[key] = src[key];
  }
  return out;
}

function usableName(name: unknown): name is string {
  return typeof name === "string" && name.trim() !== "";
}

function clampTrailCount(count: number): number {
  if (!Number.isFinite(count)) return 1;
  return Math.min(TRAIL_SLOTS, Math.max(1, Math.round(count)));
}

function statusEnabled(status: unknown): boolean | null {
  if (typeof status !== "object" || status === null) return null;
  const enabled = (status as { enabled?: unknown }).enabled;
  return typeof enabled === "boolean" ? enabled : null;
}

const OVERLAY_SWITCH_FAILED = "[overlay] failed to change native overlay state:";

export function createSettingsStore(env: SettingsStoreEnv): SettingsStore {
  let state: SettingsState = {
    trails: loadTrails(env.storage),
    global: loadGlobal(env.storage),
    activeTab: 0,
    activePreset: null,
    undoStack: [],
    redoStack: [],
    canUndo: false,
    canRedo: false,
  };
  const listeners = new Set<SettingsListener>();
  const burst = new UndoBurst();
  const sender = new SendWindow((payload) => env.fire("broadcast_settings", { payload }));

  // Every listener hears of the change even if one throws; the first error is
  // passed on afterwards so it is not lost.
  function notify(): void {
    let failure: { error: unknown } | null = null;
    for (const listener of [...listeners]) {
      try {
        listener(state);
      } catch (error) {
        failure ??= { error };
      }
    }
    if (failure) throw failure.error;
  }

  function recorded(
    trails: TrailConfig[],
    global: GlobalConfig,
    writes: { trails: boolean; global: boolean },
    other: Partial<Pick<SettingsState, "activePreset" | "activeTab">>,
  ): void {
    const before = state;
    if (writes.trails) writeTrails(env.storage, trails);
    if (writes.global) writeGlobal(env.storage, global);
    sender.schedule(trails, global);
    const stacks: HistoryStacks = burst.record(before, () =>
      takeSnapshot(before.trails, before.global, before.activeTab),
    );
    state = {
      ...before,
      ...other,
      trails,
      global,
      undoStack: stacks.undoStack,
      redoStack: stacks.redoStack,
      canUndo: true,
      canRedo: false,
    };
    notify();
  }

  function restore(entry: UndoSnapshot, next: Partial<SettingsState>): void {
    burst.end();
    const trails = entry.trails.map((t) => ({ ...t }));
    // The overlay switch follows the host, never the history.
    const global = { ...entry.global, overlayEnabled: state.global.overlayEnabled };
    writeTrails(env.storage, trails);
    writeGlobal(env.storage, global);
    state = { ...state, ...next, trails, global, activeTab: entry.activeTab, activePreset: null };
    sender.now(trails, global);
    notify();
  }

  function current(): UndoSnapshot {
    return takeSnapshot(state.trails, state.global, state.activeTab);
  }

  function setOverlayState(enabled: boolean, send: boolean): void {
    const global = { ...state.global, overlayEnabled: enabled };
    writeGlobal(env.storage, global);
    state = { ...state, global };
    if (send) sender.now(state.trails, global);
    notify();
  }

  return {
    getState: () => state,

    subscribe(listener) {
      listener(state);
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },

    setTrail(slot, partial) {
      if (!isSlot(slot)) return;
      const trails = state.trails.map((t, i) => (i === slot ? merge(t, partial) : t));
      recorded(trails, state.global, { trails: true, global: false }, { activePreset: null });
    },

    setAllTrails(partial) {
      const trails = state.trails.map((t) => merge(t, partial));
      recorded(trails, state.global, { trails: true, global: false }, { activePreset: null });
    },

    resetTrail(slot) {
      if (!isSlot(slot)) return;
      const fresh: TrailConfig = { ...DEFAULT_TRAIL, name: slotName(slot) };
      const trails = state.trails.map((t, i) => (i === slot ? fresh : t));
      recorded(trails, state.global, { trails: true, global: true }, { activePreset: null });
    },

    setGlobal(partial) {
      const global = merge(state.global, partial);
      global.overlayEnabled = state.global.overlayEnabled;
      recorded(state.trails, global, { trails: false, global: true }, {});
    },

    applyPreset(slot, settings) {
      if (!isSlot(slot)) return;
      const trails = state.trails.map((t, i) => {
        if (i !== slot) return t;
        const next = merge<TrailConfig>(DEFAULT_TRAIL, settings);
        next.name = usableName(settings.name) ? settings.name : t.name;
        next.enabled = true;
        return next;
      });
      const activeTrailCount = Math.max(state.global.activeTrailCount, slot + 1);
      const global = { ...state.global, activeTrailCount };
      recorded(trails, global, { trails: true, global: true }, {});
    },

    applyBundle(list, trailCount) {
      const n = clampTrailCount(trailCount);
      const trails = state.trails.map((t, slot) => {
        const element = slot < n ? list[slot] : undefined;
        if (!element) return { ...t, enabled: slot < n };
        const next = merge<TrailConfig>(DEFAULT_TRAIL, element);
        const leash = typeof element.leashLength === "number" ? element.leashLength : 70;
        // Math.round takes halves up, as wanted.
        next.leashLength = Math.round(leash * BUNDLE_LEASH_FACTOR);
        next.enabled = true;
        next.name = usableName(element.name) ? element.name : slotName(slot);
        return next;
      });
      const global = { ...state.global, activeTrailCount: n };
      recorded(
        trails,
        global,
        { trails: true, global: true },
        { activePreset: null, activeTab: 0 },
      );
    },

    undo() {
      const moved = stepHistory(state.undoStack, state.redoStack, current);
      if (!moved) return;
      restore(moved.entry, {
        undoStack: moved.from,
        redoStack: moved.to,
        canUndo: moved.from.length > 0,
        canRedo: true,
      });
    },

    redo() {
      const moved = stepHistory(state.redoStack, state.undoStack, current);
      if (!moved) return;
      restore(moved.entry, {
        undoStack: moved.to,
        redoStack: moved.from,
        canUndo: true,
        canRedo: moved.from.length > 0,
      });
    },

    async setOverlayEnabled(requested) {
      // A send that goes out during the wait asks for the same switch.
      sender.carryOverlay(requested);
      // Failed: if a send carried the request meanwhile, the host may have
      // switched; the state held goes out again so it follows the page.
      const failed = (...why: unknown[]) => {
        console.error(OVERLAY_SWITCH_FAILED, ...why);
        if (sender.carryOverlay(null)) sender.now(state.trails, state.global);
        return false;
      };
      let status: unknown;
      try {
        status = await env.call("set_overlay_enabled", { enabled: requested });
      } catch (err) {
        return failed(err);
      }
      const enabled = statusEnabled(status);
      if (enabled === null) {
        return failed("the answer carries no enabled flag:", status);
      }
      sender.carryOverlay(null);
      // `state` is read after the wait, so edits made meanwhile are kept.
      setOverlayState(enabled, true);
      return enabled === requested;
    },

    applyNativeOverlayStatus(status) {
      const enabled = statusEnabled(status);
      if (enabled === null || enabled === state.global.overlayEnabled) return;
      setOverlayState(enabled, false);
    },

    setActivePreset(key) {
      if (key === state.activePreset) return;
      state = { ...state, activePreset: key };
      notify();
    },

    setActiveTab(tab) {
      if (!Number.isInteger(tab) || tab < ALL_TRAILS_TAB || tab >= TRAIL_SLOTS) return;
      if (tab === state.activeTab) return;
      state = { ...state, activeTab: tab };
      notify();
    },

    pushToOverlay() {
      sender.schedule(state.trails, state.global);
    },
  };
}
