import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createSectionSwitcher,
  headerContentLeaving,
  headerContentPresent,
  headerExpanded,
  sectionLayers,
  windowSizeFor,
  type SectionState,
} from "./sections";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const layers = (s: SectionState) => sectionLayers(s).map(({ id, leaving }) => ({ id, leaving }));

const header = (s: SectionState) => ({
  tall: headerExpanded(s),
  content: headerContentPresent(s),
  leaving: headerContentLeaving(s),
});

describe("section switching", () => {
  it("keeps the header tall for half a second when leaving Global, then lets it shrink", () => {
    const sw = createSectionSwitcher();
    sw.select("trails");
    expect(sw.getState()).toMatchObject({ current: "trails", shown: "global", switching: true });
    expect(header(sw.getState())).toEqual({ tall: true, content: true, leaving: true });
    expect(layers(sw.getState())).toEqual([
      { id: "global", leaving: true },
      { id: "trails", leaving: false },
    ]);
    vi.advanceTimersByTime(499);
    expect(headerExpanded(sw.getState())).toBe(true);
    vi.advanceTimersByTime(1);
    expect(sw.getState()).toMatchObject({ shown: "trails", switching: false });
    expect(header(sw.getState())).toEqual({ tall: false, content: false, leaving: false });
    expect(layers(sw.getState())).toEqual([{ id: "trails", leaving: false }]);
  });

  it("grows the header at once when entering Global and shows its content after 800 ms", () => {
    const sw = createSectionSwitcher();
    sw.select("advanced");
    vi.advanceTimersByTime(500);
    sw.select("global");
    expect(header(sw.getState())).toEqual({ tall: true, content: false, leaving: false });
    vi.advanceTimersByTime(500);
    expect(sw.getState()).toMatchObject({ shown: "global", switching: false });
    expect(headerContentPresent(sw.getState())).toBe(false);
    vi.advanceTimersByTime(299);
    expect(headerContentPresent(sw.getState())).toBe(false);
    vi.advanceTimersByTime(1);
    expect(header(sw.getState())).toEqual({ tall: true, content: true, leaving: false });
  });

  it("ignores the current section and restarts the switch timer on a quick second switch", () => {
    const sw = createSectionSwitcher();
    const seen: SectionState[] = [];
    sw.subscribe((s) => seen.push(s));
    sw.select("global");
    expect(seen).toEqual([]);
    sw.select("presets");
    vi.advanceTimersByTime(300);
    sw.select("trails");
    vi.advanceTimersByTime(300);
    expect(sw.getState()).toMatchObject({ current: "trails", shown: "global", switching: true });
    vi.advanceTimersByTime(200);
    expect(sw.getState()).toMatchObject({ current: "trails", shown: "trails", switching: false });
  });

  it("draws a new page when switching back to the page still fading out", () => {
    const sw = createSectionSwitcher();
    const first = sectionLayers(sw.getState())[0].key;
    sw.select("trails");
    vi.advanceTimersByTime(100);
    sw.select("global");
    // The old Global page goes on fading out over a new one; Trails, never
    // shown, is gone.
    const [leaving, entering] = sectionLayers(sw.getState());
    expect(leaving).toEqual({ id: "global", key: first, leaving: true });
    expect(entering).toMatchObject({ id: "global", leaving: false });
    expect(entering.key).not.toBe(first);
    vi.advanceTimersByTime(500);
    expect(sectionLayers(sw.getState())).toEqual([entering]);
    // Every entry is a page of its own.
    const keys = new Set([first, entering.key]);
    for (const id of ["trails", "global", "trails"] as const) {
      sw.select(id);
      keys.add(sectionLayers(sw.getState()).at(-1)!.key);
    }
    expect(keys.size).toBe(5);
  });

  it("cancels both timers when disposed", () => {
    const sw = createSectionSwitcher();
    sw.select("trails");
    sw.select("global");
    sw.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });
});

it.each([
  ["global", 650],
  ["presets", 1000],
  ["trails", 1000],
  ["advanced", 1000],
] as const)("sizes the window for %s to 960 × %i", (id, height) => {
  expect(windowSizeFor(id)).toEqual({ width: 960, height });
});
