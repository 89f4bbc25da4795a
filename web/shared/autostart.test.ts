import { afterEach, expect, it, vi } from "vitest";
import type { HostRequest } from "./bridge";
import { getAutostart, setAutostart } from "./autostart";

afterEach(() => {
  vi.restoreAllMocks();
  globalThis.__VELIX_HOST__ = undefined;
});

it("asks the host by the commands' names and hands back its record", async () => {
  const seen: HostRequest[] = [];
  globalThis.__VELIX_HOST__ = {
    label: "main",
    request: async (message: string) => {
      const req = JSON.parse(message) as HostRequest;
      seen.push(req);
      if (req.kind === "invoke" && req.cmd === "set_autostart") {
        if (req.args.enabled === true) return '{"enabled":true}';
        throw "failed to remove the autostart entry: Permission denied";
      }
      return '{"enabled":false}';
    },
  };
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(await getAutostart()).toEqual({ enabled: false });
  expect(await setAutostart(true)).toEqual({ enabled: true });
  await expect(setAutostart(false)).rejects.toBe(
    "failed to remove the autostart entry: Permission denied",
  );
  expect(seen).toEqual([
    { kind: "invoke", cmd: "get_autostart", args: {} },
    { kind: "invoke", cmd: "set_autostart", args: { enabled: true } },
    { kind: "invoke", cmd: "set_autostart", args: { enabled: false } },
  ]);
});
