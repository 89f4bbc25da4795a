// The header's overlay switch. It asks the host for the opposite of the state
// the store holds and ignores further clicks until the host has answered; the
// state shown only ever comes from the host's answer or event.
import type { SettingsStore } from "../store";

export interface OverlaySwitch {
  isBusy(): boolean;
  toggle(): Promise<void>;
}

export function createOverlaySwitch(
  store: Pick<SettingsStore, "getState" | "setOverlayEnabled">,
  onBusyChange: (busy: boolean) => void = () => {},
): OverlaySwitch {
  let busy = false;
  const setBusy = (value: boolean) => {
    busy = value;
    onBusyChange(value);
  };
  return {
    isBusy: () => busy,
    async toggle() {
      if (busy) return;
      setBusy(true);
      try {
        await store.setOverlayEnabled(!store.getState().global.overlayEnabled);
      } catch {
        // The store logs its own failures; the switch only has to become usable again.
      } finally {
        setBusy(false);
      }
    },
  };
}
