import { describe, expect, it } from "vitest";
import { readGnomeExtensionStatus, type GnomeExtensionStatus } from "../../shared/gnome-extension";
import {
  describe as say,
  GnomePointer,
  RECHECKS,
  showsRestingNotice,
  type GnomeExtensionHost,
} from "./gnome-pointer";

const status = (change: Partial<GnomeExtensionStatus>): GnomeExtensionStatus => ({
  gnome: true,
  installed: true,
  enabled: false,
  problem: "",
  ...change,
});

// A shell that turns the extension on after `lag` more reads.
function fakeShell(first: GnomeExtensionStatus, lag = 0, refuse = "") {
  const calls: string[] = [];
  let now = first;
  let reads = 0;
  const host: GnomeExtensionHost = {
    get: () => {
      calls.push("get");
      if (reads++ >= lag && calls.includes("enable")) now = { ...now, enabled: true };
      return Promise.resolve(now);
    },
    enable: () => {
      calls.push("enable");
      if (refuse) return Promise.reject(new Error(refuse));
      return Promise.resolve(now);
    },
    pause: () => Promise.resolve(),
  };
  return { host, calls };
}

describe("the host's answer about the extension", () => {
  it.each([
    [null, { gnome: false, installed: false, enabled: false, problem: "" }],
    ["yes", { gnome: false, installed: false, enabled: false, problem: "" }],
    [
      { gnome: "true", installed: 1, enabled: true, problem: 7 },
      { gnome: false, installed: false, enabled: true, problem: "" },
    ],
    [
      { gnome: true, installed: true, enabled: false, problem: "out of date" },
      { gnome: true, installed: true, enabled: false, problem: "out of date" },
    ],
  ])("reads %j field by field", (answer, read) => {
    expect(readGnomeExtensionStatus(answer)).toEqual(read);
  });
});

describe("Pointer on GNOME", () => {
  it("stays hidden outside GNOME and offers nothing there", async () => {
    const { host, calls } = fakeShell(status({ gnome: false, installed: false }));
    const row = new GnomePointer(host);
    await row.load();
    expect(row.state.shown).toBe(false);
    await row.enable();
    expect(calls).toEqual(["get"]);
  });

  it("stays hidden when the shell does not answer", async () => {
    const row = new GnomePointer({
      get: () => Promise.reject(new Error("GNOME Shell did not answer")),
      enable: () => Promise.reject(new Error("unreachable")),
      pause: () => Promise.resolve(),
    });
    await row.load();
    expect(row.state.shown).toBe(false);
  });

  it("enables the extension and reads again until the shell says it runs", async () => {
    const { host, calls } = fakeShell(status({}), 3);
    const seen: boolean[] = [];
    const row = new GnomePointer(host, (s) => seen.push(s.busy));
    await row.load();
    expect(say(row.state)).toMatch(/^Not enabled/);
    await row.enable();
    expect(row.state.status.enabled).toBe(true);
    expect(row.state.busy).toBe(false);
    expect(seen).toContain(true);
    expect(calls.filter((c) => c === "enable")).toHaveLength(1);
    expect(say(row.state)).toMatch(/^Enabled/);
  });

  it("gives up reading again after a bounded number of tries", async () => {
    const { host, calls } = fakeShell(status({}), 1000);
    const row = new GnomePointer(host);
    await row.load();
    await row.enable();
    expect(row.state.status.enabled).toBe(false);
    expect(calls.filter((c) => c === "get")).toHaveLength(1 + RECHECKS);
  });

  it("shows the host's refusal and what the shell says is wrong", async () => {
    const refused = fakeShell(status({}), 0, "GNOME Shell did not answer: Timeout");
    const row = new GnomePointer(refused.host);
    await row.load();
    await row.enable();
    expect(say(row.state)).toContain("did not answer");
    expect(row.state.busy).toBe(false);

    const broken = new GnomePointer(fakeShell(status({ problem: "too new" })).host);
    await broken.load();
    expect(say(broken.state)).toBe("GNOME Shell cannot run the extension: too new");
    const missing = new GnomePointer(fakeShell(status({ installed: false })).host);
    await missing.load();
    expect(say(missing.state)).toMatch(/not installed/);
  });
});

describe("the notice that the trail rests over native windows", () => {
  it.each([
    [false, false, false, false],
    [true, false, false, true],
    // On GNOME the row says it all: the trail is hidden until the extension
    // runs, and follows everywhere once it does.
    [true, true, false, false],
    [true, true, true, false],
  ])("with XWayland only %s, in GNOME %s, enabled %s: shown %s", (rests, shown, enabled, seen) => {
    const state = {
      shown,
      status: { gnome: shown, installed: true, enabled, problem: "" },
      busy: false,
      error: "",
    };
    expect(showsRestingNotice(rests, state)).toBe(seen);
  });
});
