import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_GLOBAL, GLOBAL_STORAGE_KEY, type GlobalConfig } from "../../shared/settings";
import { createSettingsStore } from "../store";
import { connectAutoSwap, createAutoSwap, swapPeriodMs } from "./auto-swap";
import { bundleTable } from "../catalogue";
import { seededRandom } from "../catalogue/test-support";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function swapWith(global: Partial<GlobalConfig>) {
  const applied: { names: (string | undefined)[]; count: number }[] = [];
  const swap = createAutoSwap({
    apply: (trails, count) => applied.push({ names: trails.map((t) => t.name), count }),
    random: seededRandom(3),
  });
  const current = { ...DEFAULT_GLOBAL, ...global };
  swap.update(current);
  return {
    swap,
    applied,
    set(change: Partial<GlobalConfig>) {
      Object.assign(current, change);
      swap.update({ ...current });
    },
  };
}

function bundleOf(names: (string | undefined)[]): string | undefined {
  return bundleTable.find(
    (b) => JSON.stringify(b.trails.map((t) => t.name)) === JSON.stringify(names),
  )?.name;
}

describe("automatic bundle swap", () => {
  it.each([
    [10, 30_000],
    [30, 30_000],
    [120, 120_000],
    [Number.NaN, 120_000],
  ])("with interval %f swaps every %i ms", (interval, period) => {
    expect(swapPeriodMs(interval)).toBe(period);
    const { applied } = swapWith({ autoSwapBundles: true, autoSwapInterval: interval });
    vi.advanceTimersByTime(period - 1);
    expect(applied).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(applied).toHaveLength(1);
    vi.advanceTimersByTime(period * 3);
    expect(applied).toHaveLength(4);
  });

  it("cycles through the single-trail bundles, never the same one twice in a row", () => {
    const { applied, swap } = swapWith({ autoSwapBundles: true, autoSwapInterval: 30 });
    vi.advanceTimersByTime(30_000 * 200);
    const names = applied.map((a) => bundleOf(a.names));
    const singles = bundleTable.filter((b) => b.trailCount === 1).map((b) => b.name);
    expect(new Set(names)).toEqual(new Set(singles));
    for (let i = 1; i < names.length; i++) expect(names[i]).not.toBe(names[i - 1]);
    expect(applied.every((a) => a.count === 1)).toBe(true);
    expect(swap.lastApplied()).toBe(names.at(-1));
  });

  it("restarts its period when one of its three fields changes, and stops when switched off", () => {
    const { applied, set } = swapWith({ autoSwapBundles: true, autoSwapInterval: 60 });
    vi.advanceTimersByTime(50_000);
    set({ activeTrailCount: 3 });
    vi.advanceTimersByTime(59_999);
    expect(applied).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(applied.map((a) => [a.count, a.names.length])).toEqual([[3, 3]]);
    vi.advanceTimersByTime(30_000);
    set({ autoSwapInterval: 45 });
    // An unrelated change leaves the timer alone.
    set({ masterScale: 2 });
    vi.advanceTimersByTime(44_999);
    expect(applied).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(applied).toHaveLength(2);
    set({ autoSwapBundles: false });
    vi.advanceTimersByTime(1_000_000);
    expect(applied).toHaveLength(2);
  });

  it("remembers the last bundle across switching off and on", () => {
    const { applied, swap, set } = swapWith({ autoSwapBundles: true, autoSwapInterval: 30 });
    vi.advanceTimersByTime(30_000);
    const last = swap.lastApplied();
    expect(bundleOf(applied[0].names)).toBe(last);
    set({ autoSwapBundles: false });
    expect(swap.lastApplied()).toBe(last);
    set({ autoSwapBundles: true });
    vi.advanceTimersByTime(30_000);
    expect(bundleOf(applied[1].names)).not.toBe(last);
  });

  it("on the store: applies bundles of the current count without restarting itself", () => {
    const stored = new Map<string, string>([
      [
        GLOBAL_STORAGE_KEY,
        JSON.stringify({ activeTrailCount: 2, autoSwapBundles: true, autoSwapInterval: 40 }),
      ],
    ]);
    const store = createSettingsStore({
      storage: { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => void stored.set(k, v) },
      call: () => Promise.resolve({ enabled: true }),
      fire: () => {},
    });
    const stop = connectAutoSwap(store, seededRandom(11));
    const applied: (string | undefined)[] = [];
    store.subscribe((s) => applied.push(s.trails[0].name));
    applied.length = 0;
    vi.advanceTimersByTime(40_000 * 3);
    expect(applied).toHaveLength(3);
    const s = store.getState();
    expect(s.global.activeTrailCount).toBe(2);
    expect(s.trails.map((t) => t.enabled)).toEqual([true, true, false, false]);
    expect(s.undoStack).toHaveLength(3);
    stop();
    vi.advanceTimersByTime(40_000 * 3);
    expect(store.getState()).toBe(s);
  });
});
