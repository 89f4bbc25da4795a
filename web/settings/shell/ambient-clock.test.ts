import { describe, expect, it } from "vitest";
import {
  AMBIENT_HZ,
  AmbientClock,
  EASE_MS,
  IDLE_MS,
  easedRest,
  type AmbientEnv,
  type AmbientInput,
} from "./ambient-clock";

// An animation as the clock sees it: its iterations, its current time, and
// whether it was paused.
class FakeAnimation {
  paused = false;
  constructor(
    readonly iterations: number,
    public currentTime: number | null,
    readonly every = 1,
  ) {}
  readonly effect = { getTiming: () => ({ iterations: this.iterations }) };
  pause() {
    this.paused = true;
  }
}

class FakePage implements AmbientEnv {
  time = 1000;
  isHidden = false;
  list: FakeAnimation[] = [];
  timers: { ms: number; tick: () => void }[] = [];
  listeners: (() => void)[] = [];
  inputs: ((input: AmbientInput) => void)[] = [];
  animations() {
    return this.list as unknown as Animation[];
  }
  stepEvery(animation: Animation) {
    return (animation as unknown as FakeAnimation).every;
  }
  now() {
    return this.time;
  }
  every(ms: number, tick: () => void) {
    const timer = { ms, tick };
    this.timers.push(timer);
    return () => this.timers.splice(this.timers.indexOf(timer), 1);
  }
  hidden() {
    return this.isHidden;
  }
  onVisibilityChange(listener: () => void) {
    this.listeners.push(listener);
    return () => this.listeners.splice(this.listeners.indexOf(listener), 1);
  }
  onInput(listener: (input: AmbientInput) => void) {
    this.inputs.push(listener);
    return () => this.inputs.splice(this.inputs.indexOf(listener), 1);
  }
  send(input: AmbientInput) {
    for (const l of [...this.inputs]) l(input);
  }
  // Time passes in steps of one tick, the timers firing after each.
  run(ms: number) {
    const step = 1000 / AMBIENT_HZ;
    for (let left = ms; left > 0; left -= step) this.advance(Math.min(step, left));
  }
  // Time passes; the timers fire once.
  advance(ms: number) {
    this.time += ms;
    for (const t of [...this.timers]) t.tick();
  }
  setHidden(hidden: boolean) {
    this.isHidden = hidden;
    for (const l of [...this.listeners]) l();
  }
}

describe("ambient clock", () => {
  it("takes what repeats for ever off the display clock and steps it on its own time", () => {
    const page = new FakePage();
    const drift = new FakeAnimation(Infinity, 4200);
    const pulse = new FakeAnimation(Infinity, 0);
    const hover = new FakeAnimation(1, 300);
    page.list = [drift, pulse, hover];
    const clock = new AmbientClock(page);
    clock.start();
    expect(page.timers.map((t) => t.ms)).toEqual([1000 / AMBIENT_HZ]);
    expect([drift.paused, pulse.paused, hover.paused]).toEqual([true, true, false]);

    page.advance(250);
    expect([drift.currentTime, pulse.currentTime]).toEqual([4450, 250]);
    expect(hover.currentTime).toBe(300);

    // One that appears later starts where the display clock left it.
    const mote = new FakeAnimation(Infinity, 40);
    page.list.push(mote);
    page.advance(100);
    expect([drift.currentTime, pulse.currentTime, mote.currentTime]).toEqual([4550, 350, 40]);
    page.advance(100);
    expect(mote.currentTime).toBe(140);

    clock.stop();
    expect(page.timers).toHaveLength(0);
    expect(page.listeners).toHaveLength(0);
    expect(page.inputs).toHaveLength(0);
  });

  it("eases to a still frame when nobody uses the window and moves again at once on input", () => {
    const page = new FakePage();
    const drift = new FakeAnimation(Infinity, 0);
    page.list = [drift];
    const clock = new AmbientClock(page);
    clock.start();
    page.run(IDLE_MS - 100);
    expect(drift.currentTime).toBeCloseTo(IDLE_MS - 100, 6);
    expect(clock.resting).toBe(false);

    // Past the idle limit each tick moves less than the one before, until none.
    const steps: number[] = [];
    let last = drift.currentTime ?? 0;
    while (page.timers.length > 0) {
      page.advance(1000 / AMBIENT_HZ);
      steps.push((drift.currentTime ?? 0) - last);
      last = drift.currentTime ?? 0;
    }
    expect(clock.resting).toBe(true);
    const easing = steps.filter((s) => s < 1000 / AMBIENT_HZ - 1e-6);
    expect(easing.length).toBeGreaterThan(5);
    for (let i = 1; i < easing.length; i++) expect(easing[i]).toBeLessThan(easing[i - 1]);
    const still = drift.currentTime;
    expect(still).toBeCloseTo(IDLE_MS + easedRest(EASE_MS), 6);

    // At rest: no timer, and the picture holds however long.
    page.advance(60_000);
    expect(drift.currentTime).toBe(still);

    // A key press: the next tick comes at once, from the still frame at full pace.
    page.send("press");
    expect(page.timers).toHaveLength(1);
    expect(drift.currentTime).toBe(still);
    page.advance(100);
    expect(drift.currentTime).toBeCloseTo((still ?? 0) + 100, 6);
    // ... for IDLE_MS, then it rests again.
    page.run(IDLE_MS + EASE_MS + 200);
    expect(page.timers).toHaveLength(0);
  });

  it("runs while the pointer is over the window and counts the idle time from the last press", () => {
    const page = new FakePage();
    const drift = new FakeAnimation(Infinity, 0);
    page.list = [drift];
    const clock = new AmbientClock(page);
    clock.start();
    page.run(IDLE_MS + EASE_MS + 100);
    expect(clock.resting).toBe(true);

    page.send("over");
    page.run(3 * IDLE_MS);
    expect(clock.resting).toBe(false);
    page.send("press");
    page.run(4000);
    // Leaving 4 s after a press: it moves 6 s more, then eases.
    page.send("out");
    page.run(IDLE_MS - 4000 - 100);
    expect(clock.resting).toBe(false);
    page.run(200 + EASE_MS);
    expect(clock.resting).toBe(true);

    // Leaving long after the last press starts the rest at once; a pointer
    // seen again stops it.
    page.send("over");
    page.run(IDLE_MS * 2);
    page.send("out");
    page.run(EASE_MS / 2);
    expect(page.timers).toHaveLength(1);
    const before = drift.currentTime ?? 0;
    page.send("over");
    page.advance(100);
    expect((drift.currentTime ?? 0) - before).toBeCloseTo(100, 6);
  });

  it("forgets the pointer of a hidden window and wakes when shown", () => {
    const page = new FakePage();
    const drift = new FakeAnimation(Infinity, 0);
    page.list = [drift];
    const clock = new AmbientClock(page);
    clock.start();
    page.send("over");
    page.setHidden(true);
    page.advance(60_000);
    page.setHidden(false);
    expect(clock.resting).toBe(false);
    page.run(IDLE_MS + EASE_MS + 100);
    expect(clock.resting).toBe(true);
    expect(page.timers).toHaveLength(0);
  });

  it("steps a layer that asks for it on every Nth tick, on the ticks the others share", () => {
    const page = new FakePage();
    const particle = new FakeAnimation(Infinity, 0, 2);
    const mote = new FakeAnimation(Infinity, 0);
    const odd = new FakeAnimation(Infinity, 0, Number.NaN);
    page.list = [particle, mote, odd];
    new AmbientClock(page).start();
    const times = () => [particle.currentTime, mote.currentTime, odd.currentTime];
    page.advance(80);
    expect(times()).toEqual([0, 80, 80]);
    page.advance(80);
    expect(times()).toEqual([160, 160, 160]);
    page.advance(80);
    expect(times()).toEqual([160, 240, 240]);
  });

  it("stops while the page is hidden and resumes where the time says", () => {
    const page = new FakePage();
    const drift = new FakeAnimation(Infinity, 0);
    page.list = [drift];
    page.isHidden = true;
    const clock = new AmbientClock(page);
    clock.start();
    expect(page.timers).toHaveLength(0);

    page.setHidden(false);
    expect(page.timers).toHaveLength(1);
    page.advance(100);
    page.setHidden(true);
    expect(page.timers).toHaveLength(0);
    page.advance(5000);
    expect(drift.currentTime).toBe(100);

    page.setHidden(false);
    expect(drift.currentTime).toBe(5100);
    // A repeated "visible" does not start a second timer.
    page.setHidden(false);
    expect(page.timers).toHaveLength(1);
  });
});
