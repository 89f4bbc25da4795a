import { describe, expect, it } from "vitest";
import { StartAtLogin, type AutostartHost } from "./start-at-login";

// A host whose answers the test releases one by one, with a disk of its own.
function fakeHost(onDisk = false) {
  const calls: string[] = [];
  const waiting: Array<() => void> = [];
  let failSet = false;
  let failGet = false;
  const later = <T>(answer: () => T): Promise<T> =>
    new Promise((resolve, reject) => {
      waiting.push(() => {
        try {
          resolve(answer());
        } catch (err) {
          reject(err);
        }
      });
    });
  const host: AutostartHost = {
    get: () => {
      calls.push("get");
      return later(() => {
        if (failGet) throw new Error("failed to read the autostart entry");
        return { enabled: onDisk };
      });
    },
    set: (enabled) => {
      calls.push(`set ${enabled}`);
      return later(() => {
        if (failSet) throw new Error("failed to write the autostart entry: Permission denied");
        onDisk = enabled;
        return { enabled: onDisk };
      });
    },
  };
  return {
    host,
    calls,
    disk: () => onDisk,
    failSet: (v: boolean) => (failSet = v),
    failGet: (v: boolean) => (failGet = v),
    // Releases every answer asked for so far, and those they lead to.
    async settle() {
      for (let i = 0; i < 20; i++) {
        await Promise.resolve();
        const next = waiting.shift();
        if (next) next();
        await new Promise((r) => setTimeout(r, 0));
      }
    },
  };
}

describe("StartAtLogin", () => {
  it("shows what is on disk once the host answered, and nothing before", async () => {
    const h = fakeHost(true);
    const s = new StartAtLogin(h.host);
    const loading = s.load();
    await s.set(false); // not offered yet: ignored
    expect(s.state).toEqual({ enabled: false, ready: false, busy: false });
    await h.settle();
    await loading;
    expect(s.state).toEqual({ enabled: true, ready: true, busy: false });
    expect(h.calls).toEqual(["get"]);
  });

  it("stays unavailable when the first read fails", async () => {
    const h = fakeHost();
    h.failGet(true);
    const s = new StartAtLogin(h.host);
    const loading = s.load();
    await h.settle();
    await loading;
    expect(s.state.ready).toBe(false);
  });

  it("writes the wish, and only the latest of those made during a write", async () => {
    const h = fakeHost(false);
    const seen: boolean[] = [];
    const s = new StartAtLogin(h.host, (st) => seen.push(st.enabled));
    const loading = s.load();
    await h.settle();
    await loading;

    const first = s.set(true);
    expect(s.state).toMatchObject({ enabled: true, busy: true });
    void s.set(false);
    void s.set(true);
    void s.set(false);
    await h.settle();
    await first;
    expect(h.calls).toEqual(["get", "set true", "set false"]);
    expect(h.disk()).toBe(false);
    expect(s.state).toEqual({ enabled: false, ready: true, busy: false });
    expect(seen.at(-1)).toBe(false);
  });

  it("a wish back to what is on disk during a write needs no second write", async () => {
    const h = fakeHost(false);
    const s = new StartAtLogin(h.host);
    const loading = s.load();
    await h.settle();
    await loading;
    const first = s.set(true);
    void s.set(true);
    await h.settle();
    await first;
    expect(h.calls).toEqual(["get", "set true"]);
    expect(s.state.enabled).toBe(true);
  });

  it("a failed write puts the switch back to what the disk says", async () => {
    const h = fakeHost(false);
    const s = new StartAtLogin(h.host);
    const loading = s.load();
    await h.settle();
    await loading;
    h.failSet(true);
    const done = s.set(true);
    await h.settle();
    await done;
    expect(h.calls).toEqual(["get", "set true", "get"]);
    expect(s.state).toEqual({ enabled: false, ready: true, busy: false });

    // Neither write nor read answers: the last known state.
    h.failGet(true);
    const again = s.set(true);
    await h.settle();
    await again;
    expect(s.state).toEqual({ enabled: false, ready: true, busy: false });
  });
});
