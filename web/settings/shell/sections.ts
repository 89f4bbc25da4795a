// The four sections of the settings window and the rules for moving between
// them: which page is on screen, when the header's logo and switches may show,
// and how big the window is for each section.
import type { IconName } from "../controls/icons";

export type SectionId = "global" | "presets" | "trails" | "advanced";

export interface Section {
  id: SectionId;
  label: string;
  icon: IconName;
  height: number;
}

export const WINDOW_WIDTH = 960;

export const SECTIONS: readonly Section[] = [
  { id: "global", label: "Global", icon: "globe", height: 650 },
  { id: "presets", label: "Presets", icon: "layers", height: 1000 },
  { id: "trails", label: "Trails", icon: "sparkles", height: 1000 },
  { id: "advanced", label: "Advanced", icon: "settings", height: 1000 },
];

// The old page fades out over this long before the new one is the shown one.
export const SWITCH_MS = 500;
// On the way back to Global the header grows first; its content follows.
export const HEADER_CONTENT_MS = 800;

export function windowSizeFor(id: SectionId): { width: number; height: number } {
  const section = SECTIONS.find((s) => s.id === id) ?? SECTIONS[0];
  return { width: WINDOW_WIDTH, height: section.height };
}

export interface SectionState {
  current: SectionId;
  shown: SectionId;
  // Every entry into a section counts one up, so a section entered again
  // while its old page still fades out gets a page of its own.
  entry: number;
  shownEntry: number;
  switching: boolean;
  headerContentShown: boolean;
}

// The header stays tall while Global is either the page being left or the page
// being entered, so it only shrinks once the old Global page has gone.
export function headerExpanded(s: SectionState): boolean {
  return s.current === "global" || s.shown === "global";
}

// Logo, trail count and overlay switch are on the page while the header is tall
// and the content is not held back; `headerContentLeaving` says they are fading out.
export function headerContentPresent(s: SectionState): boolean {
  return headerExpanded(s) && s.headerContentShown;
}

export function headerContentLeaving(s: SectionState): boolean {
  return headerContentPresent(s) && s.current !== "global";
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const globalTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface SectionSwitcher {
  getState(): SectionState;
  select(id: SectionId): void;
  subscribe(listener: (s: SectionState) => void): () => void;
  dispose(): void;
}

export function isSectionId(value: unknown): value is SectionId {
  return SECTIONS.some((s) => s.id === value);
}

// `initial`: the section the page opens on, without a switch.
export function createSectionSwitcher(
  timers: Timers = globalTimers,
  initial: SectionId = "global",
): SectionSwitcher {
  let state: SectionState = {
    current: initial,
    shown: initial,
    entry: 0,
    shownEntry: 0,
    switching: false,
    headerContentShown: true,
  };
  let switchTimer: unknown = null;
  let headerTimer: unknown = null;
  const listeners = new Set<(s: SectionState) => void>();

  const update = (patch: Partial<SectionState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l(state);
  };

  const cancel = (handle: unknown) => {
    if (handle !== null) timers.clearTimeout(handle);
  };

  return {
    getState: () => state,
    select(id) {
      if (id === state.current) return;
      const entry = state.entry + 1;
      if (id === "global") {
        update({ current: id, entry, switching: true, headerContentShown: false });
        cancel(headerTimer);
        headerTimer = timers.setTimeout(() => {
          headerTimer = null;
          update({ headerContentShown: true });
        }, HEADER_CONTENT_MS);
      } else {
        update({ current: id, entry, switching: true, headerContentShown: true });
      }
      cancel(switchTimer);
      switchTimer = timers.setTimeout(() => {
        switchTimer = null;
        update({ shown: id, shownEntry: entry, switching: false });
      }, SWITCH_MS);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      cancel(switchTimer);
      cancel(headerTimer);
      switchTimer = headerTimer = null;
      listeners.clear();
    },
  };
}

// What the section area draws: while a switch is under way, the page being left
// (fading out, taking no input) above the page being entered; otherwise one page.
// `key` names the page: a section entered again, even while its old page is
// still fading out, is drawn afresh.
export interface SectionLayer {
  id: SectionId;
  key: string;
  leaving: boolean;
}

export function sectionLayers(s: SectionState): SectionLayer[] {
  const current = { id: s.current, key: `${s.current}:${s.entry}`, leaving: false };
  if (s.switching && s.shownEntry !== s.entry) {
    return [{ id: s.shown, key: `${s.shown}:${s.shownEntry}`, leaving: true }, current];
  }
  return [current];
}
