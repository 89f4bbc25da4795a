// The global key combination that switches the overlays, in its text form:
// modifiers in the order Ctrl, Alt, Shift, Super, then one key, joined by "+"
// ("Ctrl+Alt+Shift+T"). "" means none. The host reads the same form; a
// combination needs Ctrl, Alt or Super, so that it never takes a key people type
// with.

export const DEFAULT_TOGGLE_HOTKEY = "Ctrl+Alt+Shift+T";

const NAMED_KEYS = [
  "Space",
  "Insert",
  "Delete",
  "Home",
  "End",
  "PageUp",
  "PageDown",
  "Up",
  "Down",
  "Left",
  "Right",
  "Pause",
  "Print",
] as const;

const MODIFIERS = ["Ctrl", "Alt", "Shift", "Super"] as const;
type Modifier = (typeof MODIFIERS)[number];

export interface KeyCombo {
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  super: boolean;
  key: string;
}

export function isKeyName(key: string): boolean {
  return (
    /^[A-Z0-9]$/.test(key) ||
    /^F([1-9]|1[0-2])$/.test(key) ||
    (NAMED_KEYS as readonly string[]).includes(key)
  );
}

export function parseKeyCombo(text: string): KeyCombo | null {
  if (text === "" || text.length > 40) return null;
  const parts = text.split("+");
  const key = parts.pop() ?? "";
  const seen = new Set<Modifier>();
  for (const part of parts) {
    if (!(MODIFIERS as readonly string[]).includes(part)) return null;
    const modifier = part as Modifier;
    if (seen.has(modifier)) return null;
    seen.add(modifier);
  }
  if (!isKeyName(key)) return null;
  if (!seen.has("Ctrl") && !seen.has("Alt") && !seen.has("Super")) return null;
  return {
    ctrl: seen.has("Ctrl"),
    alt: seen.has("Alt"),
    shift: seen.has("Shift"),
    super: seen.has("Super"),
    key,
  };
}

export function keyComboText(combo: KeyCombo): string {
  const mods: string[] = [];
  if (combo.ctrl) mods.push("Ctrl");
  if (combo.alt) mods.push("Alt");
  if (combo.shift) mods.push("Shift");
  if (combo.super) mods.push("Super");
  return [...mods, combo.key].join("+");
}

// What the stored settings may hold: none, or a valid combination.
export function isToggleHotkey(value: unknown): boolean {
  return typeof value === "string" && (value === "" || parseKeyCombo(value) !== null);
}

// The part of a key event the recorder reads.
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const CODE_KEYS: Readonly<Record<string, string>> = {
  Space: "Space",
  Insert: "Insert",
  Delete: "Delete",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Pause: "Pause",
  PrintScreen: "Print",
};

// The key's name in the text form, from the physical key, so Shift does not
// change it ("Shift+1" is not "!"); null for a key the form has no name for,
// such as a modifier on its own.
export function keyNameOf(press: KeyPress): string | null {
  const letter = /^Key([A-Z])$/.exec(press.code);
  if (letter) return letter[1];
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(press.code);
  if (digit) return digit[1];
  if (/^F([1-9]|1[0-2])$/.test(press.code)) return press.code;
  return CODE_KEYS[press.code] ?? null;
}

export type RecordOutcome =
  | { kind: "cancel" }
  | { kind: "clear" }
  | { kind: "wait" }
  | { kind: "invalid" }
  | { kind: "set"; text: string };

// One key press while the recorder listens: Escape cancels, Backspace clears to
// none, a modifier alone waits for the key, a key with Ctrl, Alt or Super sets
// the combination, any other key is refused.
export function recordKey(press: KeyPress): RecordOutcome {
  const bare = !press.ctrlKey && !press.altKey && !press.shiftKey && !press.metaKey;
  if (press.key === "Escape" && bare) return { kind: "cancel" };
  if (press.key === "Backspace" && bare) return { kind: "clear" };
  if (["Control", "Alt", "Shift", "Meta", "Super", "OS", "AltGraph"].includes(press.key)) {
    return { kind: "wait" };
  }
  const key = keyNameOf(press);
  if (key === null) return { kind: "invalid" };
  const combo: KeyCombo = {
    ctrl: press.ctrlKey,
    alt: press.altKey,
    shift: press.shiftKey,
    super: press.metaKey,
    key,
  };
  if (!combo.ctrl && !combo.alt && !combo.super) return { kind: "invalid" };
  return { kind: "set", text: keyComboText(combo) };
}
