import { describe, expect, it } from "vitest";
import { keyComboText, parseKeyCombo, recordKey, type KeyPress } from "./hotkey";

describe("key combination text", () => {
  it.each([
    ["Ctrl+Alt+Shift+T", "Ctrl+Alt+Shift+T"],
    ["Shift+Alt+Ctrl+T", "Ctrl+Alt+Shift+T"],
    ["Super+F12", "Super+F12"],
    ["Alt+0", "Alt+0"],
    ["Ctrl+PageDown", "Ctrl+PageDown"],
  ])("reads %s back as %s", (text, canonical) => {
    const combo = parseKeyCombo(text);
    expect(combo).not.toBeNull();
    expect(keyComboText(combo!)).toBe(canonical);
  });

  it.each([
    "",
    "T",
    "Shift+T",
    "Ctrl+Ctrl+T",
    "Ctrl+t",
    "ctrl+T",
    "Ctrl+F13",
    "Ctrl+Escape",
    "Ctrl+",
    "Ctrl+Alt",
    "+Ctrl+T",
    "Ctrl+T+",
  ])("rejects %j", (text) => {
    expect(parseKeyCombo(text)).toBeNull();
  });
});

describe("recordKey", () => {
  const press = (key: string, code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
    key,
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
  });
  const all = { ctrlKey: true, altKey: true, shiftKey: true };

  it.each([
    ["Escape cancels", press("Escape", "Escape"), { kind: "cancel" }],
    ["Backspace clears", press("Backspace", "Backspace"), { kind: "clear" }],
    [
      "a modifier alone waits",
      press("Control", "ControlLeft", { ctrlKey: true }),
      { kind: "wait" },
    ],
    ["a bare key is refused", press("t", "KeyT"), { kind: "invalid" }],
    ["Shift alone is refused", press("T", "KeyT", { shiftKey: true }), { kind: "invalid" }],
    ["the default", press("T", "KeyT", all), { kind: "set", text: "Ctrl+Alt+Shift+T" }],
    [
      "the physical key, not the shifted character",
      press("!", "Digit1", { ctrlKey: true, shiftKey: true }),
      { kind: "set", text: "Ctrl+Shift+1" },
    ],
    [
      "Super with an arrow",
      press("ArrowUp", "ArrowUp", { metaKey: true }),
      { kind: "set", text: "Super+Up" },
    ],
    ["a key the form has no name for", press("Tab", "Tab", { altKey: true }), { kind: "invalid" }],
    [
      "Ctrl+Escape is no way out",
      press("Escape", "Escape", { ctrlKey: true }),
      { kind: "invalid" },
    ],
  ])("%s", (_what, input, outcome) => {
    expect(recordKey(input)).toEqual(outcome);
  });
});
