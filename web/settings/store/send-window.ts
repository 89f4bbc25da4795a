// Sending the settings to the host. Slider drags change the records at display
// rate, so scheduled sends share one 80 ms window: the first change opens it,
// later changes only replace the pending payload, and the latest records go
// out once when it closes. Undo, redo and the overlay switch send at once.
//
// The host also takes the overlay switch from what it is sent, so while the
// switch waits for the host's answer every send carries the value asked for:
// an edit's send falling in that wait must not switch the overlays back.
import type { GlobalConfig, SettingsPayload, TrailConfig } from "../../shared/settings";

export const SEND_WINDOW_MS = 80;

export type SendPayload = (payload: SettingsPayload) => void;

export class SendWindow {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: SettingsPayload | null = null;
  private carried: boolean | null = null;
  private sentCarried = false;

  constructor(private readonly send: SendPayload) {}

  // Makes every send carry `enabled` as the overlay switch, or none with null.
  // Yields whether anything went out with the value carried until now.
  carryOverlay(enabled: boolean | null): boolean {
    const sent = this.sentCarried;
    this.carried = enabled;
    this.sentCarried = false;
    return sent;
  }

  private out(payload: SettingsPayload): void {
    const enabled = this.carried;
    if (enabled === null) {
      this.send(payload);
      return;
    }
    this.sentCarried = true;
    this.send({ ...payload, global: { ...payload.global, overlayEnabled: enabled } });
  }

  schedule(trails: TrailConfig[], global: GlobalConfig): void {
    this.pending = { global, trails };
    if (this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      const payload = this.pending;
      this.pending = null;
      if (payload) this.out(payload);
    }, SEND_WINDOW_MS);
  }

  now(trails: TrailConfig[], global: GlobalConfig): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
    this.out({ global, trails });
  }
}
