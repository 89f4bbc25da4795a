// The shell's small rules against a stand-in store: tab validity, the busy
// overlay switch and the start-up sync.
import { describe, expect, it, vi } from "vitest";
import type { OverlayStatus } from "../../shared/ipc";
import { createOverlaySwitch } from "./overlay-switch";
import { followOverlayState, resumeSync, startupSync } from "./startup";
import { chooseTrailCount, correctedTab } from "./tabs";

function fakeStore(activeTab: number, activeTrailCount: number, overlayEnabled = true) {
  const calls: unknown[][] = [];
  const state = { activeTab, global: { activeTrailCount, overlayEnabled } };
  let answer: Promise<boolean> = Promise.resolve(true);
  return {
    calls,
    answerWith(p: Promise<boolean>) {
      answer = p;
    },
    getState: () => state as never,
    setGlobal(patch: { activeTrailCount?: number }) {
      calls.push(["setGlobal", patch]);
      Object.assign(state.global, patch);
    },
    setActiveTab(tab: number) {
      calls.push(["setActiveTab", tab]);
      state.activeTab = tab;
    },
    setOverlayEnabled(enabled: boolean) {
      calls.push(["setOverlayEnabled", enabled]);
      return answer;
    },
    pushToOverlay() {
      calls.push(["pushToOverlay"]);
    },
    applyNativeOverlayStatus(status: OverlayStatus) {
      calls.push(["applyNativeOverlayStatus", status.enabled]);
    },
  };
}

describe("selected tab", () => {
  it.each([
    [3, 2, 1],
    [1, 2, null],
    [1, 1, 0],
    [-1, 1, null],
    [0, 4, null],
  ])("tab %i with %i trails → %s", (tab, count, expected) => {
    expect(correctedTab(tab, count)).toBe(expected);
  });

  it("a click on a smaller trail count sets the count, then pulls the tab in", () => {
    const store = fakeStore(3, 4);
    chooseTrailCount(store, 2);
    expect(store.calls).toEqual([
      ["setGlobal", { activeTrailCount: 2 }],
      ["setActiveTab", 1],
    ]);
  });

  it("leaves the All tab alone", () => {
    const store = fakeStore(-1, 4);
    chooseTrailCount(store, 1);
    expect(store.calls).toEqual([["setGlobal", { activeTrailCount: 1 }]]);
  });
});

describe("overlay switch", () => {
  it("asks for the opposite state once while busy, and is usable again afterwards", async () => {
    const store = fakeStore(0, 1, true);
    let finish!: (v: boolean) => void;
    store.answerWith(new Promise((ok) => (finish = ok)));
    const busy: boolean[] = [];
    const sw = createOverlaySwitch(store, (b) => busy.push(b));
    const first = sw.toggle();
    await sw.toggle();
    expect(sw.isBusy()).toBe(true);
    expect(store.calls).toEqual([["setOverlayEnabled", false]]);
    finish(false);
    await first;
    expect(sw.isBusy()).toBe(false);
    expect(busy).toEqual([true, false]);
  });

  it("stops being busy when the call fails", async () => {
    const store = fakeStore(0, 1, false);
    store.answerWith(Promise.reject(new Error("no host")));
    const sw = createOverlaySwitch(store);
    await sw.toggle();
    expect(sw.isBusy()).toBe(false);
    expect(store.calls).toEqual([["setOverlayEnabled", true]]);
  });
});

describe("start-up sync", () => {
  it("sends the stored overlay choice, then the settings, even when the host fails", async () => {
    for (const answer of [Promise.resolve(false), Promise.reject(new Error("gone"))]) {
      const store = fakeStore(0, 1, false);
      store.answerWith(answer);
      await startupSync(store);
      expect(store.calls).toEqual([["setOverlayEnabled", false], ["pushToOverlay"]]);
    }
  });

  it("coming back from the tray takes the host's switch and sends nothing", async () => {
    const store = fakeStore(0, 1, true);
    await resumeSync(store, async () => ({ enabled: false, revision: 7, windows: [], errors: [] }));
    expect(store.calls).toEqual([["applyNativeOverlayStatus", false]]);
    const failed = fakeStore(0, 1, true);
    await resumeSync(failed, () => Promise.reject(new Error("gone")));
    expect(failed.calls).toEqual([]);
  });

  it("passes each overlay-state-changed payload on and drops the subscription", async () => {
    const store = fakeStore(0, 1);
    let handler!: (e: { payload: OverlayStatus }) => void;
    const unlisten = vi.fn();
    const stop = followOverlayState(store, async (event, h) => {
      expect(event).toBe("overlay-state-changed");
      handler = h;
      return unlisten;
    });
    await Promise.resolve();
    handler({ payload: { enabled: false, revision: 2, windows: [], errors: [] } });
    expect(store.calls).toEqual([["applyNativeOverlayStatus", false]]);
    stop();
    expect(unlisten).toHaveBeenCalledOnce();
  });

  it("drops a subscription that arrives after the page went away", async () => {
    const unlisten = vi.fn();
    let made!: (f: () => void) => void;
    const stop = followOverlayState(fakeStore(0, 1), () => new Promise((ok) => (made = ok)));
    stop();
    made(unlisten);
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledOnce();
  });
});
