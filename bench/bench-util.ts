// Timing helpers shared by the page benchmarks.

export interface Timing {
  bestMs: number;
  medianMs: number;
}

/** Runs fn `runs` times after one warm-up and returns the best and median times. */
export function time(fn: () => unknown, runs = 5): Timing {
  fn();
  const ms: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    ms.push(performance.now() - t0);
  }
  ms.sort((a, b) => a - b);
  return { bestMs: ms[0], medianMs: ms[Math.floor(ms.length / 2)] };
}

export const fmt = (value: number, digits = 1) => value.toFixed(digits);

/** Hands the report lines to the runner. */
export function finish(lines: string[]): void {
  (window as unknown as { benchDone(lines: string[]): void }).benchDone(lines);
}
