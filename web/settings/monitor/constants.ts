// The monitor's tuning in one place. Times are milliseconds unless named otherwise.

export const FRAME_WINDOW = 300;
export const STALL_KEEP = 100;
export const INPUT_WINDOW = 60;

export const STALL_PROBE_MS = 200;
export const STALL_THRESHOLD_MS = 50;
export const SPIKE_THRESHOLD_MS = 33;
// Gaps this long come from a hidden or suspended page, not from pacing.
export const MAX_FRAME_DELTA_MS = 2000;
export const MAX_INPUT_DELAY_MS = 1000;

export const SCORING_PERIOD_MS = 200;
export const SCORE_SMOOTHING = 0.15;
export const TIER_PERSIST_MS = 500;

// Each component earns full marks at or below `good` and none at or beyond `bad`.
export const JITTER_RANGE = { good: 1, bad: 12 };
export const STALL_RANGE = { good: 0, bad: 8 };
export const SPIKE_RANGE = { good: 18, bad: 100 };
export const INPUT_RANGE = { good: 2, bad: 50 };
export const PRESSURE_RANGE = { good: 0.3, bad: 0.95 };

export const WEIGHTS = {
  jitter: 0.3,
  stalls: 0.25,
  input: 0.25,
  spike: 0.1,
  pressure: 0.1,
} as const;

export const TIERS = ["silky", "smooth", "sticky", "hitching", "cooked"] as const;
export type Tier = (typeof TIERS)[number];

// Lowest smoothed score of each tier but the last, best first.
export const TIER_FLOORS: readonly [Tier, number][] = [
  ["silky", 0.92],
  ["smooth", 0.75],
  ["sticky", 0.55],
  ["hitching", 0.35],
];

export const TIER_COLOURS: Record<Tier, string> = {
  silky: "#00ffc8",
  smooth: "#4dabf7",
  sticky: "#fbbf24",
  hitching: "#f97316",
  cooked: "#ef4444",
};

export const SYSTEM_POLL_MS = 1000;
// A system figures call unanswered this long is given up, so the next poll can ask.
export const SYSTEM_CALL_TIMEOUT_MS = 5000;
export const START_DELAY_MS = 500;
export const SPARKLINE_POINTS = 60;

export const SPRING_STIFFNESS = 180;
export const SPRING_DAMPING = 12;
export const SPRING_MAX_STEP_S = 0.1;
export const FOLLOWER_TRAIL_POINTS = 24;
export const FOLLOWER_ORB_RADIUS = 20;
