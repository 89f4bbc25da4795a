import { describe, expect, it } from "vitest";
import { addApp, hotkeyProblem, pickable, removeApp } from "./behavior";

describe("the app list", () => {
  it("adds valid names once, up to fifty, and removes them", () => {
    expect(addApp(["mpv"], "Gimp")).toEqual(["mpv", "Gimp"]);
    expect(addApp(["mpv"], "mpv")).toEqual(["mpv"]);
    expect(addApp(["mpv"], "")).toEqual(["mpv"]);
    expect(addApp([], "x".repeat(101))).toEqual([]);
    const full = Array.from({ length: 50 }, (_, i) => `A${i}`);
    expect(addApp(full, "Late")).toEqual(full);
    expect(removeApp(["mpv", "Gimp"], "mpv")).toEqual(["Gimp"]);
    expect(pickable(["Gimp", "mpv", ""], ["mpv"])).toEqual(["Gimp"]);
  });
});

describe("hotkeyProblem", () => {
  const taken = { hotkey: "Ctrl+Alt+F5", registered: false, error: "taken by another program" };
  it.each([
    ["taken", taken, "Ctrl+Alt+F5", "This combination is taken by another program"],
    ["the host has not caught up", taken, "Ctrl+Alt+F6", ""],
    ["registered", { ...taken, registered: true, error: "" }, "Ctrl+Alt+F5", ""],
    ["none wanted", { hotkey: "", registered: false, error: "" }, "", ""],
    ["no answer yet", null, "Ctrl+Alt+F5", ""],
    [
      "another reason",
      { ...taken, error: "no key F5 on this keyboard" },
      "Ctrl+Alt+F5",
      "Not available: no key F5 on this keyboard",
    ],
  ])("%s", (_what, status, wanted, text) => {
    expect(hotkeyProblem(status, wanted)).toBe(text);
  });
});
