// The GNOME extension that tells the host where the pointer is over native
// Wayland windows. Only the settings window may ask for these; the host answers
// { gnome: false } outside a GNOME Wayland session.
import { call } from "./ipc";

export interface GnomeExtensionStatus {
  gnome: boolean;
  installed: boolean;
  enabled: boolean;
  // Why GNOME Shell cannot run it, else "".
  problem: string;
}

// The host's answer, read field by field: anything missing or of another type
// counts as "no".
export function readGnomeExtensionStatus(answer: unknown): GnomeExtensionStatus {
  const a = (typeof answer === "object" && answer !== null ? answer : {}) as Record<
    string,
    unknown
  >;
  return {
    gnome: a.gnome === true,
    installed: a.installed === true,
    enabled: a.enabled === true,
    problem: typeof a.problem === "string" ? a.problem : "",
  };
}

export async function getGnomeExtension(): Promise<GnomeExtensionStatus> {
  return readGnomeExtensionStatus(await call<unknown>("get_gnome_extension"));
}

export async function enableGnomeExtension(): Promise<GnomeExtensionStatus> {
  return readGnomeExtensionStatus(await call<unknown>("enable_gnome_extension"));
}

// Where the host's pointer positions come from now ("X11", "KWin script",
// "GNOME Shell extension", "XWayland"; "" before it knows).
export interface PointerSource {
  source: string;
  // XWayland's pointer only: the trail rests over native Wayland windows.
  restsOverNativeWindows: boolean;
}

export async function getPointerSource(): Promise<PointerSource> {
  const answer = await call<unknown>("get_pointer_source");
  const a = (typeof answer === "object" && answer !== null ? answer : {}) as Record<
    string,
    unknown
  >;
  return {
    source: typeof a.source === "string" ? a.source : "",
    restsOverNativeWindows: a.restsOverNativeWindows === true,
  };
}
