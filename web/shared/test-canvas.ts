// A stand-in 2D context for unit tests: records every call with the style,
// alpha and transform in force at that moment, keeps a real save/restore stack,
// and hands out gradients that record their stops.

// [a, b, c, d, e, f] as in setTransform: x' = a x + c y + e, y' = b x + d y + f.
export type Matrix = [number, number, number, number, number, number];

export interface RecordedCall {
  name: string;
  args: unknown[];
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  globalAlpha: number;
  composite: string;
  transform: Matrix;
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
  // The transform and the depth of the save stack now.
  transform(): Matrix;
  depth(): number;
  // Makes the next call of `name` throw, as a real context does for some input.
  failNext(name: string, error?: Error): void;
}

const IDENTITY: Matrix = [1, 0, 0, 1, 0, 0];

function multiply(m: Matrix, n: Matrix): Matrix {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

const STYLE_KEYS = [
  "fillStyle",
  "strokeStyle",
  "lineWidth",
  "lineCap",
  "globalCompositeOperation",
  "globalAlpha",
] as const;

export function recordingContext(): RecordingContext {
  const calls: RecordedCall[] = [];
  const gradients: RecordedGradient[] = [];
  const failures = new Map<string, Error>();
  const props: Record<string, unknown> = {
    fillStyle: "#000000",
    strokeStyle: "#000000",
    lineWidth: 1,
    lineCap: "butt",
    globalCompositeOperation: "source-over",
    globalAlpha: 1,
  };
  let matrix: Matrix = [...IDENTITY];
  const stack: { props: Record<string, unknown>; matrix: Matrix }[] = [];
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
  const special: Record<string, (...a: never[]) => unknown> = {
    createRadialGradient: gradient("radial"),
    createLinearGradient: gradient("linear"),
    getImageData: (x: number, y: number, w: number, h: number) => ({
      data: new Uint8ClampedArray(w * h * 4),
      width: w,
      height: h,
    }),
    save: () => {
      const saved: Record<string, unknown> = {};
      for (const k of STYLE_KEYS) saved[k] = props[k];
      stack.push({ props: saved, matrix: [...matrix] });
    },
    restore: () => {
      const top = stack.pop();
      if (!top) return;
      Object.assign(props, top.props);
      matrix = top.matrix;
    },
    scale: (x: number, y: number) => {
      matrix = multiply(matrix, [x, 0, 0, y, 0, 0]);
    },
    translate: (x: number, y: number) => {
      matrix = multiply(matrix, [1, 0, 0, 1, x, y]);
    },
    transform: (...m: number[]) => {
      matrix = multiply(matrix, m as Matrix);
    },
    setTransform: (...m: unknown[]) => {
      if (m.length === 0) matrix = [...IDENTITY];
      else if (m.length === 1) {
        const d = m[0] as DOMMatrix2DInit;
        matrix = [d.a ?? 1, d.b ?? 0, d.c ?? 0, d.d ?? 1, d.e ?? 0, d.f ?? 0];
      } else matrix = m as Matrix;
    },
    resetTransform: () => {
      matrix = [...IDENTITY];
    },
    getTransform: () => {
      const [a, b, c, d, e, f] = matrix;
      return { a, b, c, d, e, f };
    },
  };
  const ctx = new Proxy(props, {
    get(target, key: string) {
      if (key in special) {
        const fn = special[key] as (...a: unknown[]) => unknown;
        return (...args: unknown[]) => {
          record(key, args);
          return fn(...(args as never[]));
        };
      }
      if (key in target) return target[key];
      return (...args: unknown[]) => record(key, args);
    },
    set(target, key: string, value) {
      // A canvas ignores an alpha outside 0..1, and so does this one.
      if (key === "globalAlpha" && !(typeof value === "number" && value >= 0 && value <= 1)) {
        return true;
      }
      target[key] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  function record(name: string, args: unknown[]): void {
    const failure = failures.get(name);
    if (failure) {
      failures.delete(name);
      throw failure;
    }
    calls.push({
      name,
      args,
      fillStyle: props.fillStyle,
      strokeStyle: props.strokeStyle,
      lineWidth: props.lineWidth as number,
      globalAlpha: props.globalAlpha as number,
      composite: props.globalCompositeOperation as string,
      transform: [...matrix],
    });
  }
  return {
    calls,
    gradients,
    ctx,
    named: (name) => calls.filter((c) => c.name === name),
    transform: () => [...matrix],
    depth: () => stack.length,
    failNext: (name, error = new Error(`${name} failed`)) => void failures.set(name, error),
  };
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
