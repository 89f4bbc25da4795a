// The smoothness monitor's public surface: the measuring engine and its parts.
export * from "./monitor/constants";
export { browserEnv, type MonitorEnv } from "./monitor/env";
export { SampleRing } from "./monitor/sample-ring";
export { FrameMonitor, type FrameSnapshot } from "./monitor/frame-monitor";
export { StallDetector, type Stall, type StallSnapshot } from "./monitor/stall-detector";
export { InputTracker, type InputSnapshot } from "./monitor/input-tracker";
export {
  componentScore,
  HealthScorer,
  tierFor,
  type Health,
  type HealthComponents,
} from "./monitor/health-scorer";
export { advanceSpring, FollowerRenderer, type Spring } from "./monitor/follower";
export {
  SmoothnessMonitor,
  type MonitorCallbacks,
  type MonitorMetrics,
  type SurfaceHost,
  type SystemSnapshot,
} from "./monitor/engine";
