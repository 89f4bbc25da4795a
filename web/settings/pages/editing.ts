// Rules shared by the Trails and Advanced pages: which tabs the tab row shows,
// where an edit goes (the selected slot, or every slot on the All tab), and the
// multi-field edits of the preset grid, the palette row, " Randomize All" and
// "Reset All Trails".

import { TRAIL_SLOTS, type TrailConfig } from "../../shared/settings";

export const ALL_TAB = -1;

export const SLOT_COLOURS = ["#00f0ff", "#a855f7", "#ec4899", "#fbbf24"] as const;
export const DISABLED_DOT = "rgba(255,255,255,0.1)";

// The store actions the editors use.
export interface TrailEditActions {
  setTrail(slot: number, partial: Partial<TrailConfig>): void;
  setAllTrails(partial: Partial<TrailConfig>): void;
  resetTrail(slot: number): void;
  applyPreset(slot: number, settings: Partial<TrailConfig>): void;
  setActivePreset(key: string | null): void;
}

export interface TrailTab {
  slot: number;
  label: string;
  dot: string;
  enabled: boolean;
}

export function trailTabs(trails: readonly TrailConfig[], activeTrailCount: number): TrailTab[] {
  const count = Math.max(0, Math.min(TRAIL_SLOTS, Math.floor(activeTrailCount)));
  const tabs: TrailTab[] = [];
  for (let slot = 0; slot < count; slot++) {
    const trail = trails[slot];
    const enabled = trail?.enabled === true;
    tabs.push({
      slot,
      label: trail?.name ? trail.name : `Trail ${slot + 1}`,
      dot: enabled ? SLOT_COLOURS[slot] : DISABLED_DOT,
      enabled,
    });
  }
  return tabs;
}

// The record the editor shows: the selected slot's, or slot 0's on All.
export function shownTrail(trails: readonly TrailConfig[], activeTab: number): TrailConfig {
  return trails[activeTab === ALL_TAB ? 0 : activeTab] ?? trails[0];
}

export function applyEdit(
  store: TrailEditActions,
  activeTab: number,
  partial: Partial<TrailConfig>,
): void {
  if (activeTab === ALL_TAB) store.setAllTrails(partial);
  else store.setTrail(activeTab, partial);
}

// On All a preset goes over each slot's own values; on one slot it replaces
// the record, so fields the preset leaves out return to their defaults.
export function applyPresetOnTab(
  store: TrailEditActions,
  activeTab: number,
  preset: { key: string; settings: Partial<TrailConfig> },
): void {
  if (activeTab === ALL_TAB) store.setAllTrails(preset.settings);
  else store.applyPreset(activeTab, preset.settings);
  store.setActivePreset(preset.key);
}

export function paletteEdit(
  colors: readonly string[],
): Pick<TrailConfig, "colorPrimary" | "colorSecondary" | "colorTertiary"> {
  const first = colors[0];
  return {
    colorPrimary: colors[2] ?? first,
    colorSecondary: colors[1] ?? first,
    colorTertiary: colors[3] ?? first,
  };
}

export function resetAllTrails(store: Pick<TrailEditActions, "resetTrail">): void {
  for (let slot = 0; slot < TRAIL_SLOTS; slot++) store.resetTrail(slot);
}
