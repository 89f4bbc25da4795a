// A stand-in 2D context for unit tests: records every call with the style in
// force at that moment, and hands out gradients that record their stops.

export interface RecordedCall {
  name: string;
  args: unknown[];
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  composite: string;
}

export interface RecordedGradient {
  kind: string;
  args: number[];
  stops: [number, string][];
  addColorStop(offset: number, colour: string): void;
}

export interface RecordingContext {
  calls: RecordedCall[];
  gradients: RecordedGradient[];
  ctx: CanvasRenderingContext2D;
  named(name: string): RecordedCall[];
}

export function recordingContext(): RecordingContext {
  const calls: RecordedCall[] = [];
  const gradients: RecordedGradient[] = [];
  const props: Record<string, unknown> = {
    fillStyle: "#000000",
    strokeStyle: "#000000",
    lineWidth: 1,
    globalCompositeOperation: "source-over",
    globalAlpha: 1,
  };
  const gradient =
    (kind: string) =>
    (...args: number[]) => {
      const g: RecordedGradient = {
        kind,
        args,
        stops: [],
        addColorStop(offset, colour) {
          g.stops.push([offset, colour]);
        },
      };
      gradients.push(g);
      return g;
    };
  const special: Record<string, unknown> = {
    createRadialGradient: gradient("radial"),
    createLinearGradient: gradient("linear"),
  };
  const ctx = new Proxy(props, {
    get(target, key: string) {
      if (key in special) {
        const fn = special[key] as (...a: number[]) => unknown;
        return (...args: number[]) => {
          record(key, args);
          return fn(...args);
        };
      }
      if (key in target) return target[key];
      return (...args: unknown[]) => record(key, args);
    },
    set(target, key: string, value) {
      target[key] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  function record(name: string, args: unknown[]): void {
    calls.push({
      name,
      args,
      fillStyle: props.fillStyle,
      strokeStyle: props.strokeStyle,
      lineWidth: props.lineWidth as number,
      composite: props.globalCompositeOperation as string,
    });
  }
  return { calls, gradients, ctx, named: (name) => calls.filter((c) => c.name === name) };
}

// Seeded uniform numbers in [0, 1), so tests can repeat a random sequence.
export function seededRandom(seed = 1): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
