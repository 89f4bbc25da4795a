// Keeping the selected trail tab within the trails in use. The All tab (-1)
// is never moved.
import type { SettingsStore } from "../store";

// The tab to switch to, or null when the selected one is fine.
export function correctedTab(activeTab: number, activeTrailCount: number): number | null {
  return activeTab >= 0 && activeTab >= activeTrailCount ? activeTrailCount - 1 : null;
}

export function keepTabValid(store: Pick<SettingsStore, "getState" | "setActiveTab">): void {
  const { activeTab, global } = store.getState();
  const tab = correctedTab(activeTab, global.activeTrailCount);
  if (tab !== null) store.setActiveTab(tab);
}

// The header's trail count buttons: set the count, then pull the tab in at once.
export function chooseTrailCount(
  store: Pick<SettingsStore, "getState" | "setGlobal" | "setActiveTab">,
  count: number,
): void {
  store.setGlobal({ activeTrailCount: count });
  const tab = correctedTab(store.getState().activeTab, count);
  if (tab !== null) store.setActiveTab(tab);
}
