// The "Start at Login" switch: it shows what is on disk (read when the page
// opens), and a change is written by the host. The page shows no error text: a
// failed write puts the switch back to what the disk says.
import { getAutostart, setAutostart, type AutostartStatus } from "../../shared/autostart";

export interface AutostartHost {
  get(): Promise<AutostartStatus>;
  set(enabled: boolean): Promise<AutostartStatus>;
}

export const hostAutostart: AutostartHost = { get: getAutostart, set: setAutostart };

export interface StartAtLoginState {
  // What the switch shows.
  enabled: boolean;
  // False until the first read answered: the switch is not offered before.
  ready: boolean;
  // A write is under way.
  busy: boolean;
}

export class StartAtLogin {
  state: StartAtLoginState = { enabled: false, ready: false, busy: false };
  // The last answer of the host about the disk.
  private onDisk = false;
  // The latest wish not yet written; wishes that arrive during a write replace it.
  private wanted: boolean | null = null;

  constructor(
    private readonly host: AutostartHost,
    private readonly onChange: (state: StartAtLoginState) => void = () => {},
  ) {}

  async load(): Promise<void> {
    try {
      this.onDisk = (await this.host.get()).enabled === true;
      this.update({ enabled: this.onDisk, ready: true });
    } catch {
      // Left not ready: the host cannot tell, so the switch would only guess.
    }
  }

  async set(enabled: boolean): Promise<void> {
    if (!this.state.ready) return;
    this.wanted = enabled;
    this.update({ enabled });
    if (this.state.busy) return;
    this.update({ busy: true });
    while (this.wanted !== null && this.wanted !== this.onDisk) {
      const wanted = this.wanted;
      this.wanted = null;
      try {
        this.onDisk = (await this.host.set(wanted)).enabled === true;
      } catch {
        try {
          this.onDisk = (await this.host.get()).enabled === true;
        } catch {
          // The disk is as it was last seen.
        }
      }
    }
    this.wanted = null;
    this.update({ enabled: this.onDisk, busy: false });
  }

  private update(change: Partial<StartAtLoginState>): void {
    this.state = { ...this.state, ...change };
    this.onChange(this.state);
  }
}
