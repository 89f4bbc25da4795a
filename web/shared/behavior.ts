// The Behavior card's host calls: the applications of the windows open now, and
// whether the host could take the key combination. Only the settings window may
// ask for these.
import { call, on } from "./ipc";

export interface HotkeyStatus {
  // The combination the host was asked for ("" for none).
  hotkey: string;
  registered: boolean;
  // Why it could not be taken ("taken by another program"), else "".
  error: string;
}

export async function listAppClasses(): Promise<string[]> {
  const answer = await call<{ classes?: unknown }>("list_app_classes");
  const classes = Array.isArray(answer?.classes) ? answer.classes : [];
  return classes.filter((c): c is string => typeof c === "string");
}

export function getHotkeyStatus(): Promise<HotkeyStatus> {
  return call<HotkeyStatus>("get_hotkey_status");
}

export function onHotkeyStatus(
  handler: (status: HotkeyStatus) => void,
): Promise<(() => void) | undefined> {
  return on<HotkeyStatus>("hotkey-state-changed", (e) => handler(e.payload));
}
