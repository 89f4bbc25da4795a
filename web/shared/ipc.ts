// The call wrappers both pages use for commands and events, and the typed calls
// built on them. Failures are written to the console and never stop a page.
import { emit, invoke, listen, type HostEvent } from "./bridge";

export async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (err) {
    console.error(`[velix ipc] invoke "${cmd}" failed:`, err);
    throw err;
  }
}

export function fire(cmd: string, args: Record<string, unknown> = {}): void {
  invoke(cmd, args).catch((err: unknown) => {
    console.error(`[velix ipc] invoke "${cmd}" failed:`, err);
  });
}

export async function on<T>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): Promise<(() => void) | undefined> {
  try {
    return await listen<T>(event, handler);
  } catch (err) {
    console.error(`[velix ipc] listen "${event}" failed:`, err);
    return undefined;
  }
}

export async function send(event: string, payload: unknown): Promise<void> {
  try {
    await emit(event, payload);
  } catch (err) {
    console.error(`[velix ipc] emit "${event}" failed:`, err);
  }
}

export interface SystemMetrics {
  cpuUsage: number | null;
  memoryUsedMb: number;
  memoryTotalMb: number;
  memoryPercent: number | null;
}

interface RawSystemMetrics {
  cpu_usage: number | null;
  memory_used_mb: number;
  memory_total_mb: number;
  memory_percent: number | null;
}

export async function getSystemMetrics(): Promise<SystemMetrics> {
  const m = await call<RawSystemMetrics>("get_system_metrics");
  return {
    cpuUsage: m.cpu_usage,
    memoryUsedMb: m.memory_used_mb,
    memoryTotalMb: m.memory_total_mb,
    memoryPercent: m.memory_percent,
  };
}

export interface OverlayWindowHealth {
  label: string;
  visible: boolean;
  alwaysOnTop: boolean;
  boundsCorrect: boolean;
  rendererHealthy: boolean;
}

export interface OverlayStatus {
  enabled: boolean;
  revision: number;
  windows: OverlayWindowHealth[];
  errors: string[];
}

export interface OverlaySnapshot<S = unknown> {
  enabled: boolean;
  revision: number;
  settings: S | null;
}

export function setOverlayEnabled(enabled: boolean): Promise<OverlayStatus> {
  return call<OverlayStatus>("set_overlay_enabled", { enabled });
}

export function getOverlayStatus(): Promise<OverlayStatus> {
  return call<OverlayStatus>("get_overlay_status");
}

export function getOverlaySnapshot<S = unknown>(): Promise<OverlaySnapshot<S>> {
  return call<OverlaySnapshot<S>>("get_overlay_snapshot");
}
