// Entry of the settings page: the store on the page's storage and the host
// calls, handed to the page's components through their context.
import "./fonts";
import "./theme.css";
import { mount } from "svelte";
import { call, fire } from "../shared/ipc";
import App from "./App.svelte";
import { createSettingsStore, provideStore } from "./store";

const target = document.getElementById("app");
if (!target) throw new Error("missing #app element");
const store = createSettingsStore({ storage: localStorage, call, fire });
export default mount(App, { target, context: provideStore(store) });
