// The monitor on its own, below an empty section area, as the settings window
// lays it out.
import { mount } from "svelte";
import Monitor from "../../settings/monitor/Monitor.svelte";

const target = document.getElementById("app");
if (!target) throw new Error("missing #app element");
mount(Monitor, { target });
