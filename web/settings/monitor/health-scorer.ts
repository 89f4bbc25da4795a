import {
  INPUT_RANGE,
  JITTER_RANGE,
  PRESSURE_RANGE,
  SCORE_SMOOTHING,
  SPIKE_RANGE,
  STALL_RANGE,
  TIER_FLOORS,
  TIER_PERSIST_MS,
  WEIGHTS,
  type Tier,
} from "./constants";
import type { FrameSnapshot } from "./frame-monitor";
import type { InputSnapshot } from "./input-tracker";
import type { StallSnapshot } from "./stall-detector";

export interface HealthComponents {
  jitter: number;
  stalls: number;
  input: number;
  spike: number;
  pressure: number;
}

export interface Health {
  tier: Tier;
  score: number;
  components: HealthComponents;
}

// 1 at or below `good`, 0 at or beyond `bad`, linear between.
export function componentScore(value: number, range: { good: number; bad: number }): number {
  const f = (value - range.good) / (range.bad - range.good);
  return 1 - Math.min(1, Math.max(0, f));
}

export function tierFor(score: number): Tier {
  for (const [tier, floor] of TIER_FLOORS) if (score >= floor) return tier;
  return "cooked";
}

// Folds the snapshots into one smoothed score, and changes the shown tier only
// once a new tier has held for a while, so a single bad moment does not make
// the badge flicker.
export class HealthScorer {
  smoothedScore = 1;
  currentTier: Tier = "silky";
  pendingTier: Tier | null = null;
  pendingTierSince = 0;

  constructor(private readonly now: () => number) {}

  score(
    frame: FrameSnapshot,
    stall: StallSnapshot,
    input: InputSnapshot,
    cpuPercent: number,
  ): Health {
    const components: HealthComponents = {
      jitter: componentScore(frame.jitter, JITTER_RANGE),
      stalls: componentScore(stall.stallCount, STALL_RANGE),
      input: input.sampleCount === 0 ? 1 : componentScore(input.avgDelay, INPUT_RANGE),
      spike: componentScore(frame.maxDelta, SPIKE_RANGE),
      pressure: componentScore(cpuPercent / 100, PRESSURE_RANGE),
    };
    const raw =
      WEIGHTS.jitter * components.jitter +
      WEIGHTS.stalls * components.stalls +
      WEIGHTS.input * components.input +
      WEIGHTS.spike * components.spike +
      WEIGHTS.pressure * components.pressure;
    this.smoothedScore = (1 - SCORE_SMOOTHING) * this.smoothedScore + SCORE_SMOOTHING * raw;

    const computed = tierFor(this.smoothedScore);
    const now = this.now();
    if (computed === this.currentTier) {
      this.pendingTier = null;
    } else if (computed === this.pendingTier) {
      if (now - this.pendingTierSince >= TIER_PERSIST_MS) {
        this.currentTier = computed;
        this.pendingTier = null;
      }
    } else {
      this.pendingTier = computed;
      this.pendingTierSince = now;
    }
    return { tier: this.currentTier, score: this.smoothedScore, components };
  }

  reset(): void {
    this.smoothedScore = 1;
    this.currentTier = "silky";
    this.pendingTier = null;
    this.pendingTierSince = 0;
  }
}
