// Operations on the settings window itself. The window may refuse or fail any
// of them (or the page may run outside the host); none of that is shown.
import { windowOp } from "../../shared/bridge";
import { windowSizeFor, type SectionId } from "./sections";

function quietly(op: string, args: Record<string, unknown> = {}): void {
  try {
    windowOp(op, args).catch(() => {});
  } catch {
    // No host bridge: nothing to ask.
  }
}

export const sizeWindowFor = (id: SectionId) => quietly("setSize", windowSizeFor(id));
export const minimizeWindow = () => quietly("minimize");
// The host hides the window to the tray instead of closing it.
export const closeWindow = () => quietly("close");
export const startWindowDrag = () => quietly("startDragging");
