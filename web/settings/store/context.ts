// Hands the page's one store to every component: main.ts puts it into the root
// component's context, and any component below takes it with `useSettingsStore`.
import { getContext } from "svelte";
import type { SettingsStore } from "../store";

export const SETTINGS_STORE = Symbol("velix-settings-store");

export function useSettingsStore(): SettingsStore {
  const store = getContext<SettingsStore | undefined>(SETTINGS_STORE);
  if (!store) throw new Error("the settings store was not given to the page");
  return store;
}
