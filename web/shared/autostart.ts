// Start at login: the host keeps the entry in the user's autostart folder; only
// the settings window may ask for these.
import { call } from "./ipc";

export interface AutostartStatus {
  enabled: boolean;
}

export function getAutostart(): Promise<AutostartStatus> {
  return call<AutostartStatus>("get_autostart");
}

export function setAutostart(enabled: boolean): Promise<AutostartStatus> {
  return call<AutostartStatus>("set_autostart", { enabled });
}
