// Undo and redo. Recorded changes less than 500 ms apart form one burst, which
// yields one undo entry holding the state before its first change, so a slider
// drag of any length undoes in one step.
import type { GlobalConfig, TrailConfig } from "../../shared/settings";

export const UNDO_BURST_MS = 500;
export const UNDO_LIMIT = 50;

export interface UndoSnapshot {
  trails: TrailConfig[];
  global: GlobalConfig;
  activeTab: number;
}

export function takeSnapshot(
  trails: readonly TrailConfig[],
  global: GlobalConfig,
  activeTab: number,
): UndoSnapshot {
  return { trails: trails.map((t) => ({ ...t })), global: { ...global }, activeTab };
}

function pushCapped(stack: readonly UndoSnapshot[], entry: UndoSnapshot): UndoSnapshot[] {
  const next = [...stack, entry];
  return next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next;
}

export interface HistoryStacks {
  undoStack: UndoSnapshot[];
  redoStack: UndoSnapshot[];
}

// Keeps the burst (its timer, its snapshot and whether that snapshot is on the
// stack yet); the stacks themselves live in the store's state, so every call
// takes the current stacks and answers the new ones.
export class UndoBurst {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: UndoSnapshot | null = null;
  private pushed = false;

  // `before` is called only when a new burst starts, so a drag copies the
  // records once rather than at every step.
  record(stacks: HistoryStacks, before: () => UndoSnapshot): HistoryStacks {
    if (this.pending === null) {
      this.pending = before();
      this.pushed = false;
    }
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.end(), UNDO_BURST_MS);
    let undoStack = stacks.undoStack;
    if (!this.pushed) {
      this.pushed = true;
      undoStack = pushCapped(undoStack, this.pending);
    }
    return { undoStack, redoStack: [] };
  }

  end(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
    this.pushed = false;
  }
}

// Moves the last entry of `from` out and the current state's snapshot onto
// `to`; answers null, without taking the snapshot, when there is nothing to move.
export function stepHistory(
  from: readonly UndoSnapshot[],
  to: readonly UndoSnapshot[],
  current: () => UndoSnapshot,
): { entry: UndoSnapshot; from: UndoSnapshot[]; to: UndoSnapshot[] } | null {
  const entry = from[from.length - 1];
  if (entry === undefined) return null;
  return { entry, from: from.slice(0, -1), to: pushCapped(to, current()) };
}
