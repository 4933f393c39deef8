// Timing helpers shared by the page benchmarks.

export interface Timing {
  bestMs: number;
  medianMs: number;
}

/** Shortest stretch one sample is timed over, ms: some engines coarsen the clock to 1 ms. */
const sampleMs = 25;

/**
 * Times `runs` samples after one warm-up and returns the best and median time
 * of one call; a sample repeats fast calls until it lasts about 25 ms.
 */
export function time(fn: () => unknown, runs = 5): Timing {
  const t = performance.now();
  fn();
  const reps = Math.max(1, Math.ceil(sampleMs / Math.max(0.01, performance.now() - t)));
  const ms: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    for (let r = 0; r < reps; r++) fn();
    ms.push((performance.now() - t0) / reps);
  }
  ms.sort((a, b) => a - b);
  return { bestMs: ms[0], medianMs: ms[Math.floor(ms.length / 2)] };
}

export const fmt = (value: number, digits = 1) => value.toFixed(digits);

/** Hands the report lines to the runner. */
export function finish(lines: string[]): void {
  (window as unknown as { benchDone(lines: string[]): void }).benchDone(lines);
}
