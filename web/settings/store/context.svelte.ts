// The store in the components' context: the page is mounted with the context
// `provideStore` makes, and any component takes the store with `useStore`. The store stays plain TypeScript; the view is its reactive mirror,
// refreshed after each of its changes.
import { getContext } from "svelte";
import type { SettingsState, SettingsStore } from "./store";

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

// The context to mount the page's root component with.
export function provideStore(store: SettingsStore): Map<symbol, StoreView> {
  // Read once by mount: a plain map, not a reactive one.
  // eslint-disable-next-line svelte/prefer-svelte-reactivity
  return new Map([[KEY, new StoreView(store)]]);
}

export function useStore(): StoreView {
  const view = getContext<StoreView | undefined>(KEY);
  if (!view) throw new Error("the settings store is not provided");
  return view;
}
