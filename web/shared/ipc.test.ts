import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostRequest } from "./bridge";
import {
  call,
  fire,
  getOverlaySnapshot,
  getSystemMetrics,
  on,
  send,
  setOverlayEnabled,
} from "./ipc";

// A host transport that answers from a table and records every request.
function installHost(answer: (req: HostRequest) => Promise<string>): HostRequest[] {
  const seen: HostRequest[] = [];
  globalThis.__VELIX_HOST__ = {
    label: "main",
    request: (message: string) => {
      const req = JSON.parse(message) as HostRequest;
      seen.push(req);
      return answer(req);
    },
  };
  return seen;
}

let errors: unknown[][];

beforeEach(() => {
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => {
    errors.push(args);
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  globalThis.__VELIX_HOST__ = undefined;
});

const lines = (): string[] => errors.map((args) => args.map(String).join(" "));

describe("call wrappers", () => {
  it("awaited call yields the result, or logs and passes the rejection on", async () => {
    const seen = installHost((req) =>
      req.kind === "invoke" && req.cmd === "get_overlay_status"
        ? Promise.resolve('{"enabled":true}')
        : Promise.reject("overlay state lock poisoned"),
    );
    await expect(call("get_overlay_status")).resolves.toEqual({ enabled: true });
    await expect(call("overlay_renderer_heartbeat", { label: "overlay" })).rejects.toBe(
      "overlay state lock poisoned",
    );
    expect(seen[1]).toEqual({
      kind: "invoke",
      cmd: "overlay_renderer_heartbeat",
      args: { label: "overlay" },
    });
    expect(lines()).toEqual([
      '[velix ipc] invoke "overlay_renderer_heartbeat" failed: overlay state lock poisoned',
    ]);
  });

  it("fire-and-forget call logs the rejection and drops it", async () => {
    installHost(() => Promise.reject("failed to broadcast settings: gone"));
    expect(fire("broadcast_settings", { payload: {} })).toBeUndefined();
    await vi.waitFor(() => expect(errors.length).toBe(1));
    expect(lines()).toEqual([
      '[velix ipc] invoke "broadcast_settings" failed: failed to broadcast settings: gone',
    ]);
  });

  it("listen yields the unsubscriber; outside the host it logs and yields nothing", async () => {
    const got: unknown[] = [];
    expect(await on("cursor-move", () => got.push(1))).toBeUndefined();
    expect(lines()).toEqual([
      '[velix ipc] listen "cursor-move" failed: Error: not running inside the Velix host',
    ]);

    installHost(() => Promise.resolve(""));
    const stop = await on<{ x: number; y: number }>("cursor-move", (e) => got.push(e.payload));
    expect(stop).toBeTypeOf("function");
    globalThis.__velixDispatch?.("cursor-move", { x: 3, y: -4 });
    stop?.();
    globalThis.__velixDispatch?.("cursor-move", { x: 5, y: 6 });
    expect(got).toEqual([{ x: 3, y: -4 }]);
  });

  it("emit sends a page event and logs a failure", async () => {
    const seen = installHost((req) =>
      req.kind === "emit" && req.event === "overlay-stats"
        ? Promise.resolve("")
        : Promise.reject("emit refused"),
    );
    await send("overlay-stats", { uptime: 2 });
    await send("overlay-quality", { fps: 60 });
    expect(seen[0]).toEqual({ kind: "emit", event: "overlay-stats", payload: { uptime: 2 } });
    expect(lines()).toEqual(['[velix ipc] emit "overlay-quality" failed: emit refused']);
  });
});

describe("typed calls", () => {
  it("hands the metrics on in page names, null CPU included", async () => {
    installHost(() =>
      Promise.resolve(
        '{"cpu_usage":null,"memory_used_mb":10240,"memory_total_mb":16384,"memory_percent":62.5}',
      ),
    );
    await expect(getSystemMetrics()).resolves.toEqual({
      cpuUsage: null,
      memoryUsedMb: 10240,
      memoryTotalMb: 16384,
      memoryPercent: 62.5,
    });
  });

  it("sends the enable flag and asks for the snapshot", async () => {
    const seen = installHost((req) =>
      Promise.resolve(
        req.kind === "invoke" && req.cmd === "get_overlay_snapshot"
          ? '{"enabled":true,"revision":3,"settings":null}'
          : '{"enabled":false,"revision":4,"windows":[],"errors":[]}',
      ),
    );
    await expect(setOverlayEnabled(false)).resolves.toMatchObject({ enabled: false });
    await expect(getOverlaySnapshot()).resolves.toEqual({
      enabled: true,
      revision: 3,
      settings: null,
    });
    expect(seen).toEqual([
      { kind: "invoke", cmd: "set_overlay_enabled", args: { enabled: false } },
      { kind: "invoke", cmd: "get_overlay_snapshot", args: {} },
    ]);
  });
});
