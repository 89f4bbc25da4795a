import { describe, expect, it } from "vitest";
import { readSessionInfo } from "./session";

describe("the host's answer about the session", () => {
  it.each([
    [
      { kind: "wayland", hotkeyGlobal: true },
      { kind: "wayland", hotkeyGlobal: true },
    ],
    [
      { kind: "wayland", hotkeyGlobal: false },
      { kind: "wayland", hotkeyGlobal: false },
    ],
    [{ kind: "wayland" }, { kind: "wayland", hotkeyGlobal: false }],
    [
      { kind: "wayland", hotkeyGlobal: "true" },
      { kind: "wayland", hotkeyGlobal: false },
    ],
    [
      { kind: "x11", hotkeyGlobal: true },
      { kind: "x11", hotkeyGlobal: true },
    ],
    [
      { kind: "WAYLAND", hotkeyGlobal: true },
      { kind: "", hotkeyGlobal: true },
    ],
    [{ kind: 1 }, { kind: "", hotkeyGlobal: false }],
    [{}, { kind: "", hotkeyGlobal: false }],
    [null, { kind: "", hotkeyGlobal: false }],
    ["wayland", { kind: "", hotkeyGlobal: false }],
  ])("%j reads as %j", (answer, info) => {
    expect(readSessionInfo(answer)).toEqual(info);
  });
});
