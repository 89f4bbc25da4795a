// A hand-driven clock, timer source and frame source for tests. `advance` runs
// everything that falls due, in time order, each at its own due time; `block`
// moves the clock without running anything, as when the page's thread is busy,
// so what fell due meanwhile runs late at the next `advance`.
import type { MonitorEnv, TimerHandle } from "./env";

interface Task {
  id: number;
  due: number;
  run: () => void;
  every: number;
}

export class FakeEnv implements MonitorEnv {
  time: number;
  private tasks: Task[] = [];
  private nextId = 1;

  constructor(
    start = 1000,
    readonly framePeriod = 16,
  ) {
    this.time = start;
  }

  now(): number {
    return this.time;
  }

  setTimeout(fn: () => void, ms: number): TimerHandle {
    return this.add(fn, ms, 0);
  }

  setInterval(fn: () => void, ms: number): TimerHandle {
    return this.add(fn, ms, ms);
  }

  clearTimeout(handle: TimerHandle): void {
    this.tasks = this.tasks.filter((t) => t.id !== handle);
  }

  clearInterval(handle: TimerHandle): void {
    this.clearTimeout(handle);
  }

  // Frames come on a fixed beat, as a display's would.
  requestFrame(fn: (t: number) => void): TimerHandle {
    const due = (Math.floor(this.time / this.framePeriod) + 1) * this.framePeriod;
    return this.add(() => fn(this.time), due - this.time, 0);
  }

  cancelFrame(handle: TimerHandle): void {
    this.clearTimeout(handle);
  }

  get pending(): number {
    return this.tasks.length;
  }

  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      let next: Task | undefined;
      for (const t of this.tasks) if (t.due <= end && (!next || t.due < next.due)) next = t;
      if (!next) break;
      this.time = Math.max(this.time, next.due);
      if (next.every > 0) next.due = this.time + next.every;
      else this.tasks = this.tasks.filter((t) => t !== next);
      next.run();
    }
    this.time = end;
  }

  block(ms: number): void {
    this.time += ms;
  }

  private add(run: () => void, ms: number, every: number): number {
    const id = this.nextId++;
    this.tasks.push({ id, due: this.time + Math.max(0, ms), run, every });
    return id;
  }
}
