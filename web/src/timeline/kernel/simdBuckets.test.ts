import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { peakBuckets, reduceBuckets } from '../peaks';
import { foldWholeBuckets } from './simdBuckets';

const specials = [0, -0, 1, -1, 1.5, -1.5, NaN, Infinity, -Infinity];

/** Random samples with a share of special values, seeded. */
function noise(seed: number, frames: number): Float32Array {
  let x = seed >>> 0 || 1;
  const next = () => (x = (Math.imul(x, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  return Float32Array.from({ length: frames }, () => {
    const r = next();
    return r < 0.05 ? specials[Math.floor(next() * specials.length)] : (next() - 0.5) * 3;
  });
}

// Dozens of buffers of up to 34,000 frames: generous time so a busy machine cannot fail them.
const propertyTimeoutMs = 30_000;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe('vector bucket kernel', () => {
  it('gives exactly the plain loop\'s buckets, zeros and NaN included', () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 1, max: 3 }),
        // Up to three chunks of 16384 frames, ragged ends included.
        fc.oneof(fc.integer({ min: 0, max: 100 }), fc.integer({ min: 16000, max: 34000 })),
        fc.integer(),
        (channelCount, frames, seed) => {
          const channels = Array.from({ length: channelCount }, (_, c) => noise(seed + c, frames));
          expect(peakBuckets(channels)).toEqual(reduceBuckets(channels));
        },
      ),
      { numRuns: 30 },
    );
  }, propertyTimeoutMs);

  it('runs here', () => {
    const min = new Float32Array(1).fill(1);
    const max = new Float32Array(1).fill(-1);
    expect(foldWholeBuckets([new Float32Array(32).fill(0.5)], min, max, 1)).toBe(true);
    expect([min[0], max[0]]).toEqual([0.5, 0.5]);
  });

  it('folds the lane extremes wherever they lie in a bucket', () => {
    for (let at = 0; at < 32; at++) {
      const data = new Float32Array(64);
      data[at] = -0.75;
      data[32 + at] = 0.75;
      const { min, max } = peakBuckets([data]);
      expect([...min, ...max]).toEqual([-0.75, 0, 0, 0.75]);
    }
  });

  it('leaves everything to the plain loop where WebAssembly is missing', async () => {
    vi.stubGlobal('WebAssembly', undefined);
    vi.resetModules();
    const peaks = await import('../peaks');
    const kernel = await import('./simdBuckets');
    expect(kernel.foldWholeBuckets([new Float32Array(32)], new Float32Array(1), new Float32Array(1), 1)).toBe(false);
    const channels = [noise(7, 20000), noise(8, 20000)];
    expect(peaks.peakBuckets(channels)).toEqual(reduceBuckets(channels));
  });
});
