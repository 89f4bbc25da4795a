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
// Nobody watches the decoration of a window nobody uses, so it rests: it runs
// while the pointer is over the window or a key or click came within the last
// IDLE_MS, and otherwise its time slows to a stop over EASE_MS and holds there,
// a still frame of the moving picture, with no tick at all. Any input sets it
// going again at once, from that frame. Showing the window counts as input.
//
// The clock stops while the page is hidden and resumes where the time says,
// as CSS animations do.

export const AMBIENT_HZ = 12;
export const IDLE_MS = 10_000;
export const EASE_MS = 1_200;

// What the window tells the clock: the pointer came over it or left it, or a
// key or button was pressed.
export type AmbientInput = "over" | "out" | "press";

// What the clock needs from the page; tests pass a fake.
export interface AmbientEnv {
  animations(): Iterable<Animation>;
  // Every how many ticks an animation is stepped: 1 unless its element says.
  stepEvery(animation: Animation): number;
  now(): number;
  every(ms: number, tick: () => void): () => void;
  hidden(): boolean;
  onVisibilityChange(listener: () => void): () => void;
  onInput(listener: (input: AmbientInput) => void): () => void;
}

// How far the decoration's time moves in the first `u` ms of its rest: its
// speed falls from 1 to 0 as (1 - u / EASE_MS)², so it glides to a stop.
export function easedRest(u: number): number {
  const v = Math.min(Math.max(u, 0), EASE_MS) / EASE_MS;
  return (EASE_MS / 3) * (1 - (1 - v) ** 3);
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
  private stopListening: (() => void) | null = null;
  // The decoration's time is the page's time less `offset` until
  // `movingUntil`; after that it eases to its rest.
  private offset = 0;
  private movingUntil = Infinity;
  private pointerOver = false;
  private lastPress = -Infinity;

  constructor(private readonly env: AmbientEnv) {}

  start(): void {
    if (this.stopWatching) return;
    // A hidden window has no pointer over it; showing it counts as input.
    this.stopWatching = this.env.onVisibilityChange(() => {
      if (this.env.hidden()) this.input("out");
      else this.wake();
      this.follow();
    });
    this.stopListening = this.env.onInput((input) => this.input(input));
    this.wake();
    this.follow();
  }

  stop(): void {
    this.stopTicking?.();
    this.stopTicking = null;
    this.stopWatching?.();
    this.stopWatching = null;
    this.stopListening?.();
    this.stopListening = null;
  }

  // True while the decoration holds its still frame.
  get resting(): boolean {
    return this.env.now() >= this.movingUntil + EASE_MS;
  }

  // The decoration's own time at page time `now`.
  private ambientAt(now: number): number {
    if (now <= this.movingUntil) return now - this.offset;
    return this.movingUntil - this.offset + easedRest(now - this.movingUntil);
  }

  // Moves the end of the moving time, keeping the decoration's present time
  // where it is, so the picture never jumps.
  private moveUntil(until: number): void {
    const now = this.env.now();
    const ambient = this.ambientAt(now);
    this.movingUntil = until;
    this.offset = now - ambient;
    this.follow();
  }

  private wake(): void {
    const now = this.env.now();
    this.lastPress = now;
    this.moveUntil(this.pointerOver ? Infinity : now + IDLE_MS);
  }

  private input(input: AmbientInput): void {
    const now = this.env.now();
    if (input === "press") {
      this.wake();
    } else if (input === "over") {
      if (this.pointerOver) return;
      this.pointerOver = true;
      this.moveUntil(Infinity);
    } else {
      if (!this.pointerOver) return;
      this.pointerOver = false;
      this.moveUntil(Math.max(now, this.lastPress + IDLE_MS));
    }
  }

  // Steps every ambient animation to the present. One first met is taken
  // where the display clock left it. Once the decoration has come to rest the
  // ticks stop until the next input.
  tick(): void {
    const real = this.env.now();
    const now = this.ambientAt(real);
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
    if (real >= this.movingUntil + EASE_MS) {
      this.stopTicking?.();
      this.stopTicking = null;
    }
  }

  private follow(): void {
    if (!this.stopWatching) return;
    if (this.env.hidden()) {
      this.stopTicking?.();
      this.stopTicking = null;
    } else if (!this.stopTicking) {
      this.stopTicking = this.env.every(1000 / AMBIENT_HZ, () => this.tick());
      this.tick();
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
    onInput: (listener) => {
      const view = doc.defaultView ?? window;
      const over = () => listener("over");
      const press = () => listener("press");
      // An `out` with nothing it went to left the window.
      const out = (e: PointerEvent) => {
        if (e.relatedTarget === null) listener("out");
      };
      const options = { capture: true, passive: true };
      view.addEventListener("pointerover", over, options);
      view.addEventListener("pointermove", over, options);
      view.addEventListener("pointerout", out, options);
      view.addEventListener("pointerdown", press, options);
      view.addEventListener("keydown", press, options);
      view.addEventListener("wheel", over, options);
      return () => {
        view.removeEventListener("pointerover", over, options);
        view.removeEventListener("pointermove", over, options);
        view.removeEventListener("pointerout", out, options);
        view.removeEventListener("pointerdown", press, options);
        view.removeEventListener("keydown", press, options);
        view.removeEventListener("wheel", over, options);
      };
    },
  };
}
