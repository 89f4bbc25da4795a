// The kind of desktop session the host runs in, and whether its hotkey works
// everywhere there. Only the settings window may ask.
import { call } from "./ipc";

export type SessionKind = "x11" | "wayland" | "";

export interface SessionInfo {
  kind: SessionKind;
  // The hotkey reaches Velix whichever window has focus (an X server, or the
  // desktop portal's shortcuts in a Wayland session).
  hotkeyGlobal: boolean;
}

function field(answer: unknown, name: string): unknown {
  return typeof answer === "object" && answer !== null
    ? (answer as Record<string, unknown>)[name]
    : undefined;
}

// The host's answer; an unknown kind reads as "", and the hotkey counts as
// global only when the host says so.
export function readSessionInfo(answer: unknown): SessionInfo {
  const kind = field(answer, "kind");
  return {
    kind: kind === "x11" || kind === "wayland" ? kind : "",
    hotkeyGlobal: field(answer, "hotkeyGlobal") === true,
  };
}

export async function getSessionInfo(): Promise<SessionInfo> {
  return readSessionInfo(await call<unknown>("get_session_kind"));
}
