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
// The clock stops while the page is hidden and resumes where the time says,
// as CSS animations do.

export const AMBIENT_HZ = 12;

// What the clock needs from the page; tests pass a fake.
export interface AmbientEnv {
  animations(): Iterable<Animation>;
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
  // When each animation's current time was 0, on the clock's time base.
  private readonly origins = new WeakMap<Animation, number>();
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
    for (const animation of this.env.animations()) {
      if (!isAmbient(animation)) continue;
      let origin = this.origins.get(animation);
      if (origin === undefined) {
        origin = now - Number(animation.currentTime ?? 0);
        this.origins.set(animation, origin);
        animation.pause();
      }
      animation.currentTime = now - origin;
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
