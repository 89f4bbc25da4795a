// Sending the settings to the host. Slider drags change the records at display
// rate, so scheduled sends share one 80 ms window: the first change opens it,
// later changes only replace the pending payload, and the latest records go
// out once when it closes. Undo, redo and the overlay switch send at once.
import type { GlobalConfig, SettingsPayload, TrailConfig } from "../../shared/settings";

export const SEND_WINDOW_MS = 80;

export type SendPayload = (payload: SettingsPayload) => void;

export class SendWindow {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: SettingsPayload | null = null;

  constructor(private readonly send: SendPayload) {}

  schedule(trails: TrailConfig[], global: GlobalConfig): void {
    this.pending = { global, trails };
    if (this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      const payload = this.pending;
      this.pending = null;
      if (payload) this.send(payload);
    }, SEND_WINDOW_MS);
  }

  now(trails: TrailConfig[], global: GlobalConfig): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
    this.send({ global, trails });
  }
}
