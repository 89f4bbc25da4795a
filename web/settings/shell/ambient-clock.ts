// Ambient motion on one slow clock.
//
// The window's decoration moves for ever without anyone touching it: the
// nebula's drift, the floating particles, the header's stardust and shimmer,
// the beacon's pulse. WebKit paints this window on the CPU, and every display
// frame in which any of it moves costs a repaint of the window: left at the
// display's rate, the open window kept a whole core busy. Everything that
// repeats for ever is therefore taken off the display clock and stepped
// together, AMBIENT_HZ times a second, on its own timeline: each keeps its
// cycle, its delay and its easing, and all of them change in the same frame,
// so a second holds AMBIENT_HZ repaints whatever the number of things moving.
// What answers the user (hover, switching sections, dialogs) runs a finite
// number of times and stays on the display clock.
//
// A slow layer that spans the window (the nebula, the floating particles)
// repaints all of it, several times what the header's stardust costs; its
// element sets the custom property --ambient-every to N to be stepped on every
// Nth tick only. Those ticks are shared, so the layers still change together.
//
// The clock stops while the page is hidden and resumes where the time says,
// as CSS animations do.

export const AMBIENT_HZ = 12;

// What the clock needs from the page; tests pass a fake.
export interface AmbientEnv {
  animations(): Iterable<Animation>;
  // Every how many ticks an animation is stepped: 1 unless its element says.
  stepEvery(animation: Animation): number;
  now(): number;
  every(ms: number, tick: () => void): () => void;
  hidden(): boolean;
  onVisibilityChange(listener: () => void): () => void;
}

export function isAmbient(animation: Animation): boolean {
  const timing = animation.effect?.getTiming();
  return timing?.iterations === Infinity;
}

export class AmbientClock {
  // When each animation's current time was 0, on the clock's time base, and
  // every how many ticks it is stepped.
  private readonly taken = new WeakMap<Animation, { origin: number; every: number }>();
  private ticks = 0;
  private stopTicking: (() => void) | null = null;
  private stopWatching: (() => void) | null = null;

  constructor(private readonly env: AmbientEnv) {}

  start(): void {
    if (this.stopWatching) return;
    this.stopWatching = this.env.onVisibilityChange(() => this.follow());
    this.follow();
  }

  stop(): void {
    this.stopTicking?.();
    this.stopTicking = null;
    this.stopWatching?.();
    this.stopWatching = null;
  }

  // Steps every ambient animation to the present. One first met is taken
  // where the display clock left it.
  tick(): void {
    const now = this.env.now();
    const tick = this.ticks++;
    for (const animation of this.env.animations()) {
      if (!isAmbient(animation)) continue;
      let entry = this.taken.get(animation);
      if (entry === undefined) {
        const every = this.env.stepEvery(animation);
        entry = {
          origin: now - Number(animation.currentTime ?? 0),
          every: Number.isInteger(every) && every > 1 ? every : 1,
        };
        this.taken.set(animation, entry);
        animation.pause();
      } else if (tick % entry.every !== 0) {
        continue;
      }
      animation.currentTime = now - entry.origin;
    }
  }

  private follow(): void {
    if (this.env.hidden()) {
      this.stopTicking?.();
      this.stopTicking = null;
    } else if (!this.stopTicking) {
      this.tick();
      this.stopTicking = this.env.every(1000 / AMBIENT_HZ, () => this.tick());
    }
  }
}

export function documentEnv(doc: Document): AmbientEnv {
  return {
    animations: () => doc.getAnimations(),
    stepEvery: (animation) => {
      const target = (animation.effect as KeyframeEffect | null)?.target;
      if (!(target instanceof Element)) return 1;
      return Number.parseInt(getComputedStyle(target).getPropertyValue("--ambient-every"), 10);
    },
    now: () => performance.now(),
    every: (ms, tick) => {
      const handle = window.setInterval(tick, ms);
      return () => window.clearInterval(handle);
    },
    hidden: () => doc.hidden,
    onVisibilityChange: (listener) => {
      doc.addEventListener("visibilitychange", listener);
      return () => doc.removeEventListener("visibilitychange", listener);
    },
  };
}
