// Adaptive quality: the frame-interval window, the half-second evaluation,
// frame skipping and the particle and trail counts the quality level allows.

export interface QualityReport {
  fps: number;
  qualityLevel: number;
}

const WINDOW_SIZE = 60;
const MIN_SAMPLES = 20;
const EVALUATION_PERIOD_S = 0.5;

// Settings come from other pages; a count far beyond anything the editor or
// the generators produce would stall the frame loop, so counts are bounded.
export const MAX_PARTICLES = 1000;
export const MAX_TRAIL_POINTS = 1000;

export class QualityController {
  level = 1;
  private readonly window: number[] = [];
  private clock = 0;
  private skipCounter = 0;

  get samples(): readonly number[] {
    return this.window;
  }

  // Feeds one frame interval (ms, unclamped) and the clamped step (s). Returns
  // the report to send when this frame ran an evaluation.
  update(interval: number, dt: number, performanceMode: string): QualityReport | null {
    this.window.push(interval);
    if (this.window.length > WINDOW_SIZE) this.window.shift();
    this.clock += dt;
    if (this.clock < EVALUATION_PERIOD_S) return null;
    this.clock = 0;
    if (this.window.length < MIN_SAMPLES) return null;
    let sum = 0;
    for (const v of this.window) sum += v;
    const mean = sum / this.window.length;
    const fps = Math.round(1000 / mean);
    switch (performanceMode) {
      case "auto":
        if (mean > 25 && this.level > 0.3) this.level = Math.max(0.3, this.level - 0.15);
        else if (mean < 18 && this.level < 1) this.level = Math.min(1, this.level + 0.1);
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

  // Below half quality every second frame is dropped whole.
  skipThisFrame(): boolean {
    if (this.level >= 0.5) return false;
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
