// A reactive view of the settings store for the components: the store stays
// plain TypeScript, and this mirror is refreshed after each of its changes.
import { getContext, setContext } from "svelte";
import type { SettingsState, SettingsStore } from "../store";

export class StoreView {
  state: SettingsState = $state.raw() as SettingsState;
  readonly store: SettingsStore;

  constructor(store: SettingsStore) {
    this.store = store;
    this.state = { ...store.getState() };
  }

  // Starts following the store; returns the function that stops it.
  connect(): () => void {
    this.state = { ...this.store.getState() };
    return this.store.subscribe(() => {
      this.state = { ...this.store.getState() };
    });
  }
}

const KEY = Symbol("velix-store");

export function provideStore(view: StoreView): void {
  setContext(KEY, view);
}

export function useStore(): StoreView {
  const view = getContext<StoreView | undefined>(KEY);
  if (!view) throw new Error("the settings store is not provided");
  return view;
}
