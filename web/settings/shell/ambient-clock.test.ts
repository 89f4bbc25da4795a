import { describe, expect, it } from "vitest";
import { AMBIENT_HZ, AmbientClock, type AmbientEnv } from "./ambient-clock";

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
