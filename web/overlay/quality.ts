// Adaptive quality: the frame-interval window, the half-second evaluation,
// frame skipping and the particle and trail counts the quality level allows.

export interface QualityReport {
  fps: number;
  qualityLevel: number;
}

const WINDOW_SIZE = 60;
const MIN_SAMPLES = 20;
const EVALUATION_PERIOD_S = 0.5;
// Below this level every second frame is dropped.
const SKIP_BELOW = 0.5;
// The most a drawn frame's own work may take for the level to leave frame
// dropping behind: three quarters of a 60 Hz display frame.
const FULL_RATE_WORK_MS = 12.5;
const WORK_WINDOW = 20;
// After a level proved too heavy, the level stays below it this long before
// it tries it again; each try that fails at once doubles the wait, up to the
// last. A load that sits between two levels then costs a try now and then,
// not a swing every second.
const HOLD_FIRST_S = 5;
const HOLD_LAST_S = 40;
// A drop this soon after a raise is that raise failing.
const TRY_S = 3;

// Settings come from other pages; a count far beyond anything the editor or
// the generators produce would stall the frame loop, so counts are bounded.
export const MAX_PARTICLES = 1000;
export const MAX_TRAIL_POINTS = 1000;

export class QualityController {
  level = 1;
  private readonly window: number[] = [];
  private clock = 0;
  private skipCounter = 0;
  // The page's own work in its latest drawn frames, ms.
  private readonly work: number[] = [];
  // The level that last proved too heavy, how long to stay below it, and the
  // time since that drop and since the latest raise, s.
  private ceiling = Infinity;
  private hold = HOLD_FIRST_S;
  private sinceDrop = Infinity;
  private sinceRaise = Infinity;
  private raisedFrom = 1;

  get samples(): readonly number[] {
    return this.window;
  }

  // Feeds one frame interval (ms, unclamped) and the clamped step (s). Returns
  // the report to send when this frame ran an evaluation.
  update(interval: number, dt: number, performanceMode: string): QualityReport | null {
    this.window.push(interval);
    if (this.window.length > WINDOW_SIZE) this.window.shift();
    this.clock += dt;
    this.sinceDrop += dt;
    this.sinceRaise += dt;
    if (this.clock < EVALUATION_PERIOD_S) return null;
    this.clock = 0;
    if (this.window.length < MIN_SAMPLES) return null;
    let sum = 0;
    for (const v of this.window) sum += v;
    const mean = sum / this.window.length;
    const fps = Math.round(1000 / mean);
    // A fixed level is no raise that could fail.
    if (performanceMode !== "auto") this.sinceRaise = Infinity;
    switch (performanceMode) {
      case "auto":
        if (mean > 25 && this.level > 0.3) this.drop();
        else if (mean < 18 && this.level < 1 && this.mayRaise()) this.raise();
        break;
      case "quality":
        this.level = 1;
        break;
      case "balanced":
        this.level = 0.7;
        break;
      case "performance":
        this.level = 0.4;
        break;
    }
    return { fps, qualityLevel: Math.round(this.level * 100) / 100 };
  }

  // A raise that fails at once goes back to the level it left, which held;
  // any other overload steps down.
  private drop(): void {
    const failedRaise = this.sinceRaise < TRY_S;
    this.hold = failedRaise ? Math.min(HOLD_LAST_S, 2 * this.hold) : HOLD_FIRST_S;
    this.ceiling = this.level;
    this.sinceDrop = 0;
    this.sinceRaise = Infinity;
    this.changeLevel(failedRaise ? this.raisedFrom : Math.max(0.3, this.level - 0.15));
  }

  private raise(): void {
    const next = Math.min(1, this.level + 0.1);
    if (next >= this.ceiling - 1e-9 && this.sinceDrop < this.hold) return;
    this.sinceRaise = 0;
    this.raisedFrom = this.level;
    this.changeLevel(next);
  }

  // The intervals of the old level say nothing of the new one: the next
  // evaluation waits for intervals of its own, so that one slow stretch does
  // not drop the level twice.
  private changeLevel(level: number): void {
    // In whole steps of 0.05, so that levels compare exactly.
    this.level = Math.round(level * 20) / 20;
    this.window.length = 0;
    this.work.length = 0;
  }

  // Feeds the time the page spent on one frame it drew (ms).
  noteWork(ms: number): void {
    if (!Number.isFinite(ms) || ms < 0) return;
    this.work.push(ms);
    if (this.work.length > WORK_WINDOW) this.work.shift();
  }

  // While frames are dropped, short intervals say nothing of what a frame
  // costs: the dropped ones are free. The level leaves frame dropping only if
  // the frames it draws would fit the display's rate; otherwise it would come
  // straight back, and swing between the two every second.
  private mayRaise(): boolean {
    if (this.level >= SKIP_BELOW || this.level + 0.1 < SKIP_BELOW) return true;
    if (this.work.length === 0) return true;
    let sum = 0;
    for (const v of this.work) sum += v;
    return sum / this.work.length <= FULL_RATE_WORK_MS;
  }

  // Below half quality every second frame is dropped whole.
  skipThisFrame(): boolean {
    if (this.level >= SKIP_BELOW) return false;
    this.skipCounter += 1;
    return this.skipCounter % 2 === 0;
  }
}

function finiteOr(value: number, fallback: number): number {
  return Number.isFinite(value) ? value : fallback;
}

export function effectiveParticleCount(
  particleCount: number,
  level: number,
  reducedMotion: boolean,
): number {
  const wanted = Math.min(MAX_PARTICLES, Math.max(0, finiteOr(particleCount, 0)));
  const n = Math.round(wanted * level);
  return reducedMotion ? Math.round(n * 0.3) : n;
}

export function effectiveTrailLength(
  trailLength: number,
  level: number,
  reducedMotion: boolean,
): number {
  const wanted = Math.min(MAX_TRAIL_POINTS, finiteOr(trailLength, 2));
  const n = Math.max(2, Math.round(wanted * level));
  return reducedMotion ? Math.max(2, Math.round(n * 0.4)) : n;
}

// How many trail points a slot keeps after its new point this frame.
export function trailPointLimit(effectiveLength: number, masterScale: number): number {
  return Math.min(
    MAX_TRAIL_POINTS * 2,
    Math.max(2, Math.round(effectiveLength * finiteOr(masterScale, 1))),
  );
}
