// Writing the records to the page's storage. Writes happen inside each action,
// with no batching, so the stored copy is never behind what the user sees.
import {
  GLOBAL_STORAGE_KEY,
  TRAILS_STORAGE_KEY,
  type GlobalConfig,
  type StorageReader,
  type TrailConfig,
} from "../../shared/settings";

export interface SettingsStorage extends StorageReader {
  setItem(key: string, value: string): void;
}

function write(storage: SettingsStorage, key: string, value: unknown): void {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // Full or unavailable storage: the change still shows and still reaches
    // the overlays; the next write tries again.
  }
}

export function writeTrails(storage: SettingsStorage, trails: readonly TrailConfig[]): void {
  write(storage, TRAILS_STORAGE_KEY, trails);
}

export function writeGlobal(storage: SettingsStorage, global: GlobalConfig): void {
  write(storage, GLOBAL_STORAGE_KEY, global);
}
