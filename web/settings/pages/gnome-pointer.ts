// "Pointer on GNOME": whether the Velix extension of GNOME Shell runs, and a
// button that enables it. Shown only in a GNOME Wayland session. GNOME Shell
// answers the request to enable before the extension runs, so the state is
// read again a few times until it says enabled.
import {
  enableGnomeExtension,
  getGnomeExtension,
  type GnomeExtensionStatus,
} from "../../shared/gnome-extension";

export interface GnomeExtensionHost {
  get(): Promise<GnomeExtensionStatus>;
  enable(): Promise<GnomeExtensionStatus>;
  // Waits before the state is read again.
  pause(ms: number): Promise<void>;
}

export const hostGnomeExtension: GnomeExtensionHost = {
  get: getGnomeExtension,
  enable: enableGnomeExtension,
  pause: (ms) => new Promise((done) => setTimeout(done, ms)),
};

export interface GnomePointerState {
  // False until the host answered, and outside a GNOME Wayland session.
  shown: boolean;
  status: GnomeExtensionStatus;
  busy: boolean;
  // The host's or the shell's refusal of the last try, else "".
  error: string;
}

export const RECHECKS = 10;
export const RECHECK_MS = 300;

export class GnomePointer {
  state: GnomePointerState = {
    shown: false,
    status: { gnome: false, installed: false, enabled: false, problem: "" },
    busy: false,
    error: "",
  };

  constructor(
    private readonly host: GnomeExtensionHost,
    private readonly onChange: (state: GnomePointerState) => void = () => {},
  ) {}

  async load(): Promise<void> {
    try {
      const status = await this.host.get();
      this.update({ status, shown: status.gnome });
    } catch {
      // Left hidden: without an answer there is nothing the button could do.
    }
  }

  async enable(): Promise<void> {
    if (this.state.busy || !this.state.shown) return;
    this.update({ busy: true, error: "" });
    try {
      let status = await this.host.enable();
      for (let i = 0; i < RECHECKS && !status.enabled && !status.problem; i++) {
        await this.host.pause(RECHECK_MS);
        status = await this.host.get();
      }
      this.update({ status });
    } catch (e) {
      this.update({ error: String(e) });
    }
    this.update({ busy: false });
  }

  private update(change: Partial<GnomePointerState>): void {
    this.state = { ...this.state, ...change };
    this.onChange(this.state);
  }
}

// The state in words, next to the button.
export function describe(state: GnomePointerState): string {
  const s = state.status;
  if (state.error) return state.error;
  if (!s.installed) return "The Velix extension is not installed for GNOME Shell";
  if (s.problem) return `GNOME Shell cannot run the extension: ${s.problem}`;
  return s.enabled
    ? "Enabled: the trail follows the pointer over every window"
    : "Not enabled: the trail stays hidden, so that native Wayland windows keep the pointer";
}

export const RESTING_NOTICE =
  "Over native Wayland windows the trail rests where the pointer left the last X11 window: " +
  "this desktop tells Velix where the pointer is only while it is over an X11 window.";

// The notice is shown while the host has XWayland's pointer only, except on
// GNOME: there the trail follows everywhere once the extension runs, and until
// then the host keeps the overlays hidden (the row above says so).
export function showsRestingNotice(rests: boolean, gnome: GnomePointerState): boolean {
  return rests && !gnome.shown;
}

// The hotkey is taken on XWayland, which hands keys to Velix only while one of
// its X11 windows has the keyboard.
export const HOTKEY_NOTICE =
  "On this Wayland desktop the hotkey works only while an X11 window has focus.";
