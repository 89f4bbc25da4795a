// Cursor tracking: the cursor in canvas coordinates, its last step (the page's
// measure of speed), activity, and the counters behind the statistics.

export interface ScreenPoint {
  x: number;
  y: number;
}

export function isFiniteNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

export function readScreenPoint(payload: unknown): ScreenPoint | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { x, y } = payload as Record<string, unknown>;
  return isFiniteNumber(x) && isFiniteNumber(y) ? { x, y } : null;
}

// A step must be longer than this (logical px) to count as movement.
const ACTIVITY_STEP = 0.5;

export class CursorTracker {
  cursorX = 0;
  cursorY = 0;
  prevCursorX = 0;
  prevCursorY = 0;
  cursorStep = 0;
  peakStep = 0;
  totalDistance = 0;
  clickCount = 0;
  clickX = 0;
  clickY = 0;
  // Page clock time of the last movement; 0 before the first.
  lastActivityTime = 0;
  // Page clock time of the last click; 0 before the first.
  lastClickTime = 0;
  idle = false;

  // Takes a cursor position already mapped to the canvas.
  move(x: number, y: number, now: number): void {
    const step = Math.hypot(x - this.cursorX, y - this.cursorY);
    this.cursorStep = step;
    this.totalDistance += step;
    if (step > this.peakStep) this.peakStep = step;
    this.prevCursorX = this.cursorX;
    this.prevCursorY = this.cursorY;
    this.cursorX = x;
    this.cursorY = y;
    if (step > ACTIVITY_STEP) {
      this.lastActivityTime = now;
      this.idle = false;
    }
  }

  click(x: number, y: number, now: number): void {
    this.lastClickTime = now;
    this.clickX = x;
    this.clickY = y;
    this.clickCount += 1;
  }

  // Idle once `limit` seconds (the smallest non-zero idle timeout of the active
  // slots, 0 for none) have passed since the last movement; never before it.
  updateIdle(t: number, limit: number): boolean {
    this.idle =
      this.lastActivityTime > 0 && (t - this.lastActivityTime) / 1000 > limit && limit > 0;
    return this.idle;
  }
}
