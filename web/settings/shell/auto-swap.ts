// The automatic bundle swap: while it is on, every max(30, interval) seconds it
// applies another bundle with the current trail count, never the one it applied
// last. The page shell feeds it the global record after every change.
import { DEFAULT_GLOBAL, type GlobalConfig } from "../../shared/settings";
import { bundleTable, type Bundle, type BundleTrail, type RandomSource } from "../catalogue";
import type { SettingsStore } from "../store";

export const MIN_SWAP_PERIOD_S = 30;

export interface AutoSwapOptions {
  apply(trails: readonly BundleTrail[], trailCount: number): void;
  random?: RandomSource;
  bundles?: readonly Bundle[];
}

export interface AutoSwap {
  // Starts, restarts or stops the timer when one of the three fields changed.
  update(
    global: Pick<GlobalConfig, "autoSwapBundles" | "autoSwapInterval" | "activeTrailCount">,
  ): void;
  // The name of the bundle the swap applied last, "" before the first swap.
  lastApplied(): string;
  dispose(): void;
}

export function swapPeriodMs(interval: number): number {
  const seconds = Number.isFinite(interval) ? interval : DEFAULT_GLOBAL.autoSwapInterval;
  return Math.max(MIN_SWAP_PERIOD_S, seconds) * 1000;
}

export function createAutoSwap(options: AutoSwapOptions): AutoSwap {
  const random = options.random ?? Math.random;
  const bundles = options.bundles ?? bundleTable;
  let timer: ReturnType<typeof setInterval> | null = null;
  let seen: { on: boolean; interval: number; count: number } | null = null;
  let count = 1;
  let remembered = "";

  function stopTimer(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  function tick(): void {
    const n = count;
    const candidates = bundles.filter((b) => b.trailCount === n && b.name !== remembered);
    if (candidates.length === 0) return;
    const chosen =
      candidates[Math.min(candidates.length - 1, Math.floor(random() * candidates.length))];
    remembered = chosen.name;
    options.apply(chosen.trails, n);
  }

  return {
    update(global) {
      const next = {
        on: global.autoSwapBundles,
        interval: global.autoSwapInterval,
        count: global.activeTrailCount,
      };
      count = next.count;
      if (
        seen &&
        seen.on === next.on &&
        seen.interval === next.interval &&
        seen.count === next.count
      ) {
        return;
      }
      seen = next;
      stopTimer();
      if (next.on) timer = setInterval(tick, swapPeriodMs(next.interval));
    },
    lastApplied: () => remembered,
    dispose() {
      stopTimer();
      seen = null;
    },
  };
}

// Runs the swap on the store for as long as the page wants it; the returned
// function stops it.
export function connectAutoSwap(store: SettingsStore, random?: RandomSource): () => void {
  const swap = createAutoSwap({ apply: (trails, n) => store.applyBundle(trails, n), random });
  const unsubscribe = store.subscribe((state) => swap.update(state.global));
  return () => {
    unsubscribe();
    swap.dispose();
  };
}
