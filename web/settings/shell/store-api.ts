// The part of the settings store the window shell and its controls use.
import type { OverlayStatus } from "../../shared/ipc";
import type { GlobalConfig, TrailConfig } from "../../shared/settings";

export interface StoreState {
  trails: TrailConfig[];
  global: GlobalConfig;
  activeTab: number;
  activePreset: string | null;
  canUndo: boolean;
  canRedo: boolean;
}

export interface SettingsStoreApi {
  getState(): StoreState;
  subscribe(listener: () => void): () => void;
  setTrail(slot: number, patch: Partial<TrailConfig>): void;
  setAllTrails(patch: Partial<TrailConfig>): void;
  resetTrail(slot: number): void;
  setGlobal(patch: Partial<GlobalConfig>): void;
  applyBundle(trails: Partial<TrailConfig>[], trailCount: number): void;
  undo(): void;
  redo(): void;
  setOverlayEnabled(enabled: boolean): Promise<boolean>;
  applyNativeOverlayStatus(status: OverlayStatus): void;
  setActiveTab(tab: number): void;
  pushToOverlay(): void;
}
