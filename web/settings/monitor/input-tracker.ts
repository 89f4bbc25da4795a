import { INPUT_WINDOW, MAX_INPUT_DELAY_MS } from "./constants";
import { SampleRing } from "./sample-ring";

export interface InputSnapshot {
  avgDelay: number;
  worstDelay: number;
  sampleCount: number;
}

// Delay from a pointer press to the next frame that could show its effect.
export class InputTracker {
  readonly delays = new SampleRing(INPUT_WINDOW);
  pendingInputTime: number | null = null;

  recordPointerDown(t: number): void {
    this.pendingInputTime = t;
  }

  recordFrameAfterInput(t: number): void {
    if (this.pendingInputTime === null) return;
    const d = t - this.pendingInputTime;
    this.pendingInputTime = null;
    if (d >= 0 && d < MAX_INPUT_DELAY_MS) this.delays.push(d);
  }

  getSnapshot(): InputSnapshot {
    return {
      avgDelay: this.delays.mean(),
      worstDelay: this.delays.max(),
      sampleCount: this.delays.length,
    };
  }

  reset(): void {
    this.delays.clear();
    this.pendingInputTime = null;
  }
}
