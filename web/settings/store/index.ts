// The settings store, as the rest of the page sees it: the store itself and
// the one way components reach it (provideStore at the root, useStore below).
export * from "./store";
export { StoreView, provideStore, useStore } from "./context.svelte";
