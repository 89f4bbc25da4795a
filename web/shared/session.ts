// The kind of desktop session the host runs in. Only the settings window may
// ask.
import { call } from "./ipc";

export type SessionKind = "x11" | "wayland" | "";

// The host's answer; anything else counts as not known ("").
export function readSessionKind(answer: unknown): SessionKind {
  const kind =
    typeof answer === "object" && answer !== null
      ? (answer as Record<string, unknown>).kind
      : undefined;
  return kind === "x11" || kind === "wayland" ? kind : "";
}

export async function getSessionKind(): Promise<SessionKind> {
  return readSessionKind(await call<unknown>("get_session_kind"));
}
