// The thumbnail of a preset or a bundle: each trail drawn along a fixed
// looping path for 60 frames, after which the last picture stays. Its clock is
// the frame number, so it never simulates and costs nothing once it stops.

import { toRgbTriple } from "../../shared/colour";
import { CARD_ORB, drawOrb, movingOrb, orbLookRadius } from "../../shared/draw";
import { DEFAULT_TRAIL, type TrailConfig } from "../../shared/settings";
import type { TrailPoint } from "../../shared/trail";
import { cardColour } from "./colour";
import { drawPreviewSegments } from "./segments";

export const CARD_FRAMES = 60;
export const CARD_MAX_POINTS = 24;
// Synthetic milliseconds per frame.
const FRAME_MS = 16;

export function completeTrail(partial: Partial<TrailConfig> | undefined): TrailConfig {
  return { ...DEFAULT_TRAIL, ...partial };
}

// The trails a card shows: the bundle's list when there is one, else the
// single settings.
export function cardTrails(
  settings: Partial<TrailConfig> | undefined,
  trails: readonly Partial<TrailConfig>[] | undefined,
): TrailConfig[] {
  if (trails && trails.length > 0) return trails.map(completeTrail);
  return [completeTrail(settings)];
}

export function cardPointCount(trailLength: number): number {
  const n = Math.round(trailLength);
  return Number.isFinite(n) ? Math.max(0, Math.min(n, CARD_MAX_POINTS)) : 0;
}

// Point j = 0 is the head; larger j lie further back along the loop. Trail i of
// m runs a quarter-turn (for four) behind the one before and on a slightly
// wider ellipse, so a bundle's loops do not sit on top of each other.
export function cardPath(
  trailLength: number,
  index: number,
  count: number,
  frame: number,
  width: number,
  height: number,
): TrailPoint[] {
  const cx = 0.5 * width;
  const cy = 0.5 * height;
  const rx = 0.35 * width * (0.8 + 0.1 * index);
  const ry = 0.25 * height;
  const phase = (2 * Math.PI * index) / count;
  const n = cardPointCount(trailLength);
  const pts: TrailPoint[] = [];
  for (let j = 0; j < n; j++) {
    const tau = (frame - 1.5 * j) * 0.015;
    pts.push({
      x: cx + Math.cos(tau + phase) * rx,
      y: cy + Math.sin(1.3 * tau + phase) * ry,
      speed: 0,
    });
  }
  return pts;
}

// The orb sits at the head of the path, its tail pointing back along it.
function drawCardOrb(
  ctx: CanvasRenderingContext2D,
  pts: readonly TrailPoint[],
  config: TrailConfig,
  triple: string,
): void {
  if (pts.length === 0) return;
  const look = CARD_ORB;
  const { x, y } = pts[0];
  const pose = movingOrb(
    look,
    x,
    y,
    orbLookRadius(config, look, 1, 0),
    config.opacity,
    0,
    0,
    0,
    false,
  );
  if (config.cometMode && pts.length > 2) {
    const dx = x - pts[1].x;
    const dy = y - pts[1].y;
    const dist = Math.hypot(dx, dy);
    pose.comet = true;
    pose.ux = dist > 0 ? dx / dist : 0;
    pose.uy = dist > 0 ? dy / dist : 0;
    pose.length = Math.min(3 * dist, look.cometMax);
  }
  drawOrb(ctx, look, config, triple, pose);
}

// Draws frame `frame` of the card in logical pixels; the caller has scaled the
// context by the device pixel ratio.
export function drawCardFrame(
  ctx: CanvasRenderingContext2D,
  trails: readonly TrailConfig[],
  width: number,
  height: number,
  frame: number,
): void {
  ctx.clearRect(0, 0, width, height);
  ctx.globalCompositeOperation = "lighter";
  const T = FRAME_MS * frame;
  const m = trails.length;
  trails.forEach((config, i) => {
    const triple = toRgbTriple(cardColour(config, T + 1000 * i));
    const pts = cardPath(config.trailLength, i, m, frame, width, height);
    drawPreviewSegments("card", ctx, pts, config, triple, T);
    drawCardOrb(ctx, pts, config, triple);
  });
  ctx.globalCompositeOperation = "source-over";
}

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

// At most this many cards draw in one display frame. WebKit paints the
// settings window on the CPU, and a frame in which every card on screen moves
// costs a repaint of each; started a few at a time, the cards finish later but
// the window keeps its pace.
export const CARDS_AT_ONCE = 8;

// Lets at most `limit` card runs go at once; the others wait their turn in the
// order they started.
export class CardGate {
  private readonly going = new Set<object>();
  private readonly waiting: { card: object; begin: () => void }[] = [];

  constructor(private readonly limit = CARDS_AT_ONCE) {}

  get size(): number {
    return this.going.size;
  }

  enter(card: object, begin: () => void): void {
    if (this.going.size < this.limit) {
      this.going.add(card);
      begin();
    } else {
      this.waiting.push({ card, begin });
    }
  }

  leave(card: object): void {
    const queued = this.waiting.findIndex((w) => w.card === card);
    if (queued >= 0) this.waiting.splice(queued, 1);
    if (!this.going.delete(card)) return;
    const next = this.waiting.shift();
    if (next) {
      this.going.add(next.card);
      next.begin();
    }
  }
}

// The window's cards share one gate.
export const cardGate = new CardGate();

// Runs `draw` for frames 0 … 59, one per display frame once the gate lets it
// go, then stops for good until it is started again.
export class CardAnimation {
  private frame = 0;
  private handle: number | null = null;

  constructor(
    private readonly frames: FrameScheduler,
    private readonly draw: (frame: number) => void,
    private readonly gate: CardGate = cardGate,
  ) {}

  get running(): boolean {
    return this.handle !== null;
  }

  get framesDrawn(): number {
    return this.frame;
  }

  start(): void {
    this.stop();
    this.frame = 0;
    this.gate.enter(this, () => {
      this.handle = this.frames.request(this.tick);
    });
  }

  stop(): void {
    if (this.handle !== null) this.frames.cancel(this.handle);
    this.handle = null;
    this.gate.leave(this);
  }

  private readonly tick = (): void => {
    this.handle = null;
    this.draw(this.frame);
    this.frame += 1;
    if (this.frame < CARD_FRAMES) this.handle = this.frames.request(this.tick);
    else this.gate.leave(this);
  };
}
