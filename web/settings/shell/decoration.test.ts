import { expect, it } from "vitest";
import { makeParticles, makeStardust, STARS } from "./decoration";

// A source that returns the same value every time pins each draw to one end.
const always = (v: number) => () => v;

it("draws stardust within its ranges, cyan at low draws and white at high ones", () => {
  const [low] = makeStardust(always(0), 1);
  expect(low).toMatchObject({ left: 0, size: 1, duration: 6, delay: 0 });
  expect(low.colour).toBe("rgba(0, 240, 255, 0.200)");
  const [high] = makeStardust(always(0.999), 1);
  expect(high.left).toBeLessThan(100);
  expect(high.size).toBeLessThan(3.5);
  expect(high.duration).toBeLessThan(16);
  expect(high.delay).toBeLessThan(8);
  expect(high.colour).toMatch(/^rgba\(255, 255, 255, 0\.(39|40)\d\)$/);
  expect(makeStardust()).toHaveLength(14);
});

it("draws particles within their ranges", () => {
  const [low] = makeParticles(always(0), 1);
  expect(low).toMatchObject({ dx: -75, dy: -75, duration: 15, offset: 0, size: 1 });
  const [high] = makeParticles(always(0.999), 1);
  expect(high.dx).toBeGreaterThan(74);
  expect(high.duration).toBeLessThan(40);
  expect(high.offset).toBeLessThan(20);
  expect(high.size).toBeLessThan(3);
  expect(makeParticles()).toHaveLength(30);
});

it("has eighteen fixed stars", () => {
  expect(STARS).toHaveLength(18);
});
