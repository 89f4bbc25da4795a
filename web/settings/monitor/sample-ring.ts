// A fixed-capacity ring of numbers. Pushing is constant work with no
// allocation, so it can run every frame; the statistics are for the scorer,
// which runs a few times a second.

export class SampleRing {
  readonly buf: Float64Array;
  head = 0;
  count = 0;

  constructor(readonly capacity: number) {
    if (!Number.isInteger(capacity) || capacity < 1) {
      throw new RangeError(`ring capacity must be a positive integer, got ${capacity}`);
    }
    this.buf = new Float64Array(capacity);
  }

  get length(): number {
    return this.count;
  }

  push(value: number): void {
    this.buf[this.head] = value;
    this.head = (this.head + 1) % this.capacity;
    if (this.count < this.capacity) this.count++;
  }

  // The i-th oldest value; 0 outside the held range.
  get(i: number): number {
    if (!Number.isInteger(i) || i < 0 || i >= this.count) return 0;
    return this.buf[(this.head - this.count + i + this.capacity) % this.capacity];
  }

  toArray(): number[] {
    return this.last(this.count);
  }

  // The newest k values, oldest first.
  last(k: number): number[] {
    const n = Math.max(0, Math.min(Math.floor(k), this.count));
    const out = new Array<number>(n);
    for (let i = 0; i < n; i++) out[i] = this.get(this.count - n + i);
    return out;
  }

  clear(): void {
    this.head = 0;
    this.count = 0;
  }

  mean(): number {
    if (this.count === 0) return 0;
    let sum = 0;
    for (let i = 0; i < this.count; i++) sum += this.buf[i];
    return sum / this.count;
  }

  // Population standard deviation (divided by count, not count − 1).
  stddev(): number {
    if (this.count < 2) return 0;
    const mean = this.mean();
    let sq = 0;
    for (let i = 0; i < this.count; i++) {
      const d = this.buf[i] - mean;
      sq += d * d;
    }
    return Math.sqrt(sq / this.count);
  }

  max(): number {
    if (this.count === 0) return 0;
    let m = -Infinity;
    for (let i = 0; i < this.count; i++) if (this.buf[i] > m) m = this.buf[i];
    return m;
  }

  // Nearest-rank without interpolation: the element at floor(p / 100 × count).
  percentile(p: number): number {
    if (this.count === 0) return 0;
    const sorted = this.buf.slice(0, this.count).sort();
    const index = Math.min(Math.floor((p / 100) * this.count), this.count - 1);
    return sorted[Math.max(0, index)];
  }

  countAbove(threshold: number): number {
    let n = 0;
    for (let i = 0; i < this.count; i++) if (this.buf[i] > threshold) n++;
    return n;
  }
}
