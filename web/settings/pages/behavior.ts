// The Behavior card's rules: the list of applications to step aside for, and
// what the card says about the key combination.
import { isAppName, MAX_HIDDEN_APPS } from "../../shared/settings";
import type { HotkeyStatus } from "../../shared/behavior";

// The list with `name` added at the end; unchanged when the name is not a valid
// application name, is listed already or the list is full.
export function addApp(list: readonly string[], name: string): string[] {
  if (!isAppName(name) || list.includes(name) || list.length >= MAX_HIDDEN_APPS) {
    return [...list];
  }
  return [...list, name];
}

export function removeApp(list: readonly string[], name: string): string[] {
  return list.filter((entry) => entry !== name);
}

// The applications open now that are not listed yet, to pick from.
export function pickable(open: readonly string[], list: readonly string[]): string[] {
  return open.filter((name) => isAppName(name) && !list.includes(name));
}

// The line under the key combination: the host's reason when it could not take
// the combination the settings hold now; nothing while the host has not caught
// up with a change, or when all is well.
export function hotkeyProblem(status: HotkeyStatus | null, wanted: string): string {
  if (!status || wanted === "" || status.hotkey !== wanted || status.registered) return "";
  if (status.error === "taken by another program") {
    return "This combination is taken by another program";
  }
  return status.error === "" ? "" : `Not available: ${status.error}`;
}

// What the hotkey row shows.
export function hotkeyLabel(text: string, recording: boolean): string {
  if (recording) return "Press keys…";
  return text === "" ? "None" : text;
}
