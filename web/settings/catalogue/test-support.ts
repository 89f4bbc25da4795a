// Helpers for the catalogue's tests.
import { expect } from "vitest";
import {
  DEFAULT_TRAIL,
  TRAIL_CHECKS,
  sanitizeRecord,
  slotDefault,
  type TrailConfig,
} from "../../shared/settings";

// Passes the load checks: sanitising the record over the defaults changes nothing.
export function expectValidTrail(partial: Partial<TrailConfig>): void {
  const merged = { ...slotDefault(1), ...partial };
  expect(Object.keys(merged)).toEqual(Object.keys(DEFAULT_TRAIL));
  expect(sanitizeRecord(merged, DEFAULT_TRAIL, TRAIL_CHECKS)).toEqual(merged);
}

// A seeded uniform source (mulberry32), so property tests repeat exactly.
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A source that plays the given values, then repeats the last one.
export function scriptedRandom(values: number[]): () => number {
  let i = 0;
  return () => values[Math.min(i++, values.length - 1)];
}
