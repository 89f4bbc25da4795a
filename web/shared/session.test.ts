import { describe, expect, it } from "vitest";
import { readSessionKind } from "./session";

describe("the host's answer about the session", () => {
  it.each([
    [{ kind: "wayland" }, "wayland"],
    [{ kind: "x11" }, "x11"],
    [{ kind: "WAYLAND" }, ""],
    [{ kind: 1 }, ""],
    [{}, ""],
    [null, ""],
    ["wayland", ""],
  ])("%j reads as %j", (answer, kind) => {
    expect(readSessionKind(answer)).toBe(kind);
  });
});
