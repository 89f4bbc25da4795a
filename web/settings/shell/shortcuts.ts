// Which keyboard shortcut a key press means, if any. The window's key handler
// asks here and carries the answer out against the store.

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
}

export interface ShortcutContext {
  helpOpen: boolean;
  // Focus is in (or inside) a field that takes keys itself.
  focusInField: boolean;
  activeTab: number;
  activeTrailCount: number;
}

export type ShortcutAction =
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "reset"; slots: number[] }
  | { kind: "tab"; tab: number }
  | { kind: "random-bundle" }
  | { kind: "help" };

export interface Shortcut {
  action: ShortcutAction | null;
  // Keeps the browser from acting on the key as well (reload, find …).
  preventDefault: boolean;
}

// Keys typed here belong to the field: sliders, the colour chooser, drop-downs,
// text areas and editable content.
export const FIELD_SELECTOR =
  'input, select, textarea, [contenteditable]:not([contenteditable="false"])';

export function isInField(element: Element | null): boolean {
  return element?.closest(FIELD_SELECTOR) != null;
}

// Keys the window handler never looks at, whatever they are.
function ignored(e: KeyPress, ctx: ShortcutContext): boolean {
  return (
    e.defaultPrevented || e.isComposing || e.repeat || e.altKey || ctx.helpOpen || ctx.focusInField
  );
}

export function decideShortcut(e: KeyPress, ctx: ShortcutContext): Shortcut | null {
  if (ignored(e, ctx)) return null;
  const key = e.key.toLowerCase();
  if (e.ctrlKey || e.metaKey) {
    if (key === "z")
      return { action: { kind: e.shiftKey ? "redo" : "undo" }, preventDefault: true };
    if (key === "y") return { action: { kind: "redo" }, preventDefault: true };
    if (key === "r") {
      const slots = e.shiftKey ? [0, 1, 2, 3] : [Math.max(0, ctx.activeTab)];
      return { action: { kind: "reset", slots }, preventDefault: true };
    }
    return null;
  }
  if (key.length === 1 && key >= "1" && key <= "4") {
    const n = Number(key);
    return n <= ctx.activeTrailCount
      ? { action: { kind: "tab", tab: n - 1 }, preventDefault: false }
      : null;
  }
  if (key === "r") return { action: { kind: "random-bundle" }, preventDefault: false };
  if (key === "h") return { action: { kind: "help" }, preventDefault: true };
  return null;
}

// Escape and H close the help dialog, unless the key is a chord, a repeat, part
// of composing text or already taken by something else.
export function closesHelp(e: KeyPress): boolean {
  if (e.ctrlKey || e.metaKey || e.altKey || e.repeat || e.isComposing || e.defaultPrevented) {
    return false;
  }
  return e.key === "Escape" || e.key.toLowerCase() === "h";
}

// Where Tab should send focus inside the help dialog: `index` is the focused
// element among the `count` focusable ones, or -1 for the panel itself. Null
// leaves the browser's own move alone.
export function wrapFocus(count: number, index: number, shift: boolean): number | null {
  if (count === 0) return null;
  if (shift) return index <= 0 ? count - 1 : null;
  if (index === -1 || index >= count - 1) return 0;
  return null;
}
