import { describe, expect, it } from "vitest";
import {
  closesHelp,
  decideShortcut,
  wrapFocus,
  type KeyPress,
  type ShortcutContext,
} from "./shortcuts";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  repeat: false,
  isComposing: false,
  defaultPrevented: false,
  ...mods,
});

const ctx: ShortcutContext = {
  helpOpen: false,
  focusInField: false,
  activeTab: 1,
  activeTrailCount: 2,
};

describe("decideShortcut", () => {
  it.each([
    ["Ctrl+Z", press("z", { ctrlKey: true }), { kind: "undo" }, true],
    ["Meta+Z", press("z", { metaKey: true }), { kind: "undo" }, true],
    ["Ctrl+Shift+Z", press("Z", { ctrlKey: true, shiftKey: true }), { kind: "redo" }, true],
    ["Ctrl+Y", press("y", { ctrlKey: true }), { kind: "redo" }, true],
    ["Ctrl+Shift+Y", press("Y", { ctrlKey: true, shiftKey: true }), { kind: "redo" }, true],
    ["Ctrl+R", press("r", { ctrlKey: true }), { kind: "reset", slots: [1] }, true],
    [
      "Ctrl+Shift+R",
      press("R", { ctrlKey: true, shiftKey: true }),
      { kind: "reset", slots: [0, 1, 2, 3] },
      true,
    ],
    ["1", press("1"), { kind: "tab", tab: 0 }, false],
    ["2", press("2"), { kind: "tab", tab: 1 }, false],
    ["r", press("r"), { kind: "random-bundle" }, false],
    ["Shift+R", press("R", { shiftKey: true }), { kind: "random-bundle" }, false],
    ["h", press("h"), { kind: "help" }, true],
    ["Shift+H", press("H", { shiftKey: true }), { kind: "help" }, true],
  ])("%s", (_, e, action, preventDefault) => {
    expect(decideShortcut(e, ctx)).toEqual({ action, preventDefault });
  });

  it("resets slot 0 from the All tab", () => {
    expect(
      decideShortcut(press("r", { ctrlKey: true }), { ...ctx, activeTab: -1 })?.action,
    ).toEqual({ kind: "reset", slots: [0] });
  });

  it.each([
    ["a tab beyond the trail count", press("3"), ctx],
    ["Ctrl+H", press("h", { ctrlKey: true }), ctx],
    ["Ctrl with another key", press("s", { ctrlKey: true }), ctx],
    ["Alt", press("z", { altKey: true, ctrlKey: true }), ctx],
    ["auto-repeat", press("z", { ctrlKey: true, repeat: true }), ctx],
    ["composition", press("r", { isComposing: true }), ctx],
    ["a key already handled", press("h", { defaultPrevented: true }), ctx],
    ["the help dialog open", press("1"), { ...ctx, helpOpen: true }],
    ["R with the help dialog open", press("r"), { ...ctx, helpOpen: true }],
    ["focus in a field", press("z", { ctrlKey: true }), { ...ctx, focusInField: true }],
    ["an unbound key", press("x"), ctx],
  ])("ignores %s", (_, e, c) => {
    expect(decideShortcut(e, c)).toBeNull();
  });
});

describe("closesHelp", () => {
  it.each([
    [press("Escape"), true],
    [press("h"), true],
    [press("H", { shiftKey: true }), true],
    [press("Escape", { ctrlKey: true }), false],
    [press("h", { metaKey: true }), false],
    [press("h", { altKey: true }), false],
    [press("Escape", { repeat: true }), false],
    [press("h", { isComposing: true }), false],
    [press("Escape", { defaultPrevented: true }), false],
    [press("x"), false],
  ])("%o → %s", (e, closes) => {
    expect(closesHelp(e)).toBe(closes);
  });
});

describe("wrapFocus", () => {
  it.each([
    ["Tab on the last wraps to the first", 3, 2, false, 0],
    ["Tab in the middle is left alone", 3, 1, false, null],
    ["Shift+Tab on the first wraps to the last", 3, 0, true, 2],
    ["Shift+Tab on the panel wraps to the last", 3, -1, true, 2],
    ["Tab on the panel goes to the first", 3, -1, false, 0],
    ["a single element keeps focus", 1, 0, false, 0],
    ["nothing to focus", 0, -1, true, null],
  ])("%s", (_, count, index, shift, expected) => {
    expect(wrapFocus(count, index, shift)).toBe(expected);
  });
});
