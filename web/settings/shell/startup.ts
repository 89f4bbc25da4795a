// Bringing the host in line with the stored settings once the page is up: the
// stored overlay choice first, then the whole settings, whatever the host said.
import type { OverlayStatus } from "../../shared/ipc";
import type { SettingsStore } from "../store";

type Listen = (
  event: string,
  handler: (e: { payload: OverlayStatus }) => void,
) => Promise<(() => void) | undefined>;

export async function startupSync(
  store: Pick<SettingsStore, "getState" | "setOverlayEnabled" | "pushToOverlay">,
): Promise<void> {
  try {
    await store.setOverlayEnabled(store.getState().global.overlayEnabled);
  } catch {
    // Logged by the store; the settings still go out below.
  }
  store.pushToOverlay();
}

// A page loaded again after it was released in the tray: the host has kept the
// settings and the overlays have them, and the switch may have moved meanwhile
// (the hotkey), so the page takes the host's state and sends nothing.
export async function resumeSync(
  store: Pick<SettingsStore, "applyNativeOverlayStatus">,
  getStatus: () => Promise<OverlayStatus>,
): Promise<void> {
  try {
    store.applyNativeOverlayStatus(await getStatus());
  } catch {
    // The stored choice stays; the next overlay-state-changed brings the host's.
  }
}

// Follows the host's overlay state for as long as the page lives; the returned
// function drops the subscription, also when it is called before it was made.
export function followOverlayState(
  store: Pick<SettingsStore, "applyNativeOverlayStatus">,
  listen: Listen,
): () => void {
  let stop: (() => void) | undefined;
  let stopped = false;
  void listen("overlay-state-changed", (e) => store.applyNativeOverlayStatus(e.payload)).then(
    (unlisten) => {
      if (stopped) unlisten?.();
      else stop = unlisten;
    },
  );
  return () => {
    stopped = true;
    stop?.();
  };
}
