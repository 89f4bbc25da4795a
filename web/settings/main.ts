import "./fonts";
import "./theme.css";
import { mount } from "svelte";
import { call, fire } from "../shared/ipc";
import App from "./App.svelte";
import { createSettingsStore } from "./store";

const target = document.getElementById("app");
if (!target) throw new Error("missing #app element");

const store = createSettingsStore({ storage: localStorage, call, fire });
export default mount(App, { target, props: { store } });
