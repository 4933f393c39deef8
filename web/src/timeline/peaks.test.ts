import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { channelData, computePeaks, peakBuckets, peakCache, reduceBuckets } from './peaks';

const f32 = (...values: number[]) => Float32Array.from(values);
const pairs = ({ min, max }: { min: Float32Array; max: Float32Array }) => [...min].map((lo, i) => [lo, max[i]]);

/** A buffer stand-in that hands out the same array per channel, as the platform does. */
function fakeBuffer(channels: Float32Array[], sampleRate = 44100): AudioBuffer {
  return {
    numberOfChannels: channels.length,
    length: channels[0]?.length ?? 0,
    sampleRate,
    duration: (channels[0]?.length ?? 0) / sampleRate,
    getChannelData: (c: number) => channels[c],
  } as unknown as AudioBuffer;
}

describe('computePeaks', () => {
  it('spreads 3 frames over 6 columns, two columns per frame', () => {
    const peaks = computePeaks([f32(0.1, 0.2, 0.3)], 1, 0, 3, 6);
    expect(pairs(peaks)).toEqual([0.1, 0.1, 0.2, 0.2, 0.3, 0.3].map((v) => [Math.fround(v), Math.fround(v)]));
  });

  it.each([
    ['samples within 0.2 to 0.6', [0.2, 0.4, 0.6, 0.3], [0.2, 0.6]],
    ['samples all at 1.5', [1.5, 1.5, 1.5], [1, 1.5]],
    ['samples all at -2', [-2, -2], [-2, -1]],
    ['silence', [0, 0, 0], [0, 0]],
    ['negative zeros', [-0, -0], [0, 0]],
    ['NaN among samples', [NaN, 0.5, NaN], [0.5, 0.5]],
    ['only NaN', [NaN, NaN], [0, 0]],
  ])('one column of %s', (_name, samples, [lo, hi]) => {
    const { min, max } = computePeaks([f32(...samples)], 1, 0, samples.length, 1);
    expect([min[0], max[0]]).toEqual([Math.fround(lo), Math.fround(hi)]);
    expect(Object.is(min[0], -0) || Object.is(max[0], -0)).toBe(false);
  });

  it('merges channels: a silent left and a full-scale right draw full-scale bars', () => {
    const left = new Float32Array(8);
    const right = f32(1, -1, 1, -1, 1, -1, 1, -1);
    expect(pairs(computePeaks([left, right], 8, 0, 1, 2))).toEqual([
      [-1, 1],
      [-1, 1],
    ]);
  });

  it('computes only the requested columns, numbered across the whole clip', () => {
    const data = Float32Array.from({ length: 100 }, (_, i) => i / 100);
    const whole = computePeaks([data], 100, 0, 1, 10);
    const part = computePeaks([data], 100, 0, 1, 10, 3, 6);
    expect(pairs(part)).toEqual(pairs(whole).slice(3, 6));
  });

  it.each([
    ['an offset past the end', 5, 1],
    ['a zero duration', 0, 0],
    ['a negative duration', 0, -1],
  ])('draws silence for %s', (_name, offset, duration) => {
    const peaks = computePeaks([f32(0.5, 0.5, 0.5, 0.5)], 1, offset, duration, 4);
    expect(pairs(peaks)).toEqual([
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
    ]);
  });

  it('cuts a window that runs past the end and starts one before 0 at 0', () => {
    const data = f32(0.1, 0.2, 0.3, 0.4);
    expect(pairs(computePeaks([data], 1, -2, 10, 2))).toEqual(pairs(computePeaks([data], 1, 0, 4, 2)));
    expect(pairs(computePeaks([data], 1, 2, 10, 2))).toEqual([
      [Math.fround(0.3), Math.fround(0.3)],
      [Math.fround(0.4), Math.fround(0.4)],
    ]);
  });

  it('rounds the window to the nearest frame, halves upward', () => {
    const data = f32(0.1, 0.2, 0.3, 0.4);
    // offset 0.5 frames rounds to frame 1; duration 1.5 frames rounds to 2
    expect(pairs(computePeaks([data], 1, 0.5, 1.5, 1))).toEqual([[Math.fround(0.2), Math.fround(0.3)]]);
  });

  it('leaves columns outside the clip at 0', () => {
    const peaks = computePeaks([f32(0.5, 0.5)], 1, 0, 2, 2, -1, 3);
    expect(pairs(peaks)).toEqual([
      [0, 0],
      [0.5, 0.5],
      [0.5, 0.5],
      [0, 0],
    ]);
  });

  it('gives no columns for an empty or reversed range and zeros for no audio', () => {
    expect(computePeaks([f32(1)], 1, 0, 1, 4, 3, 1).min).toHaveLength(0);
    expect(pairs(computePeaks([], 44100, 0, 1, 2))).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });
});

describe('peakBuckets', () => {
  it('reduces every 32 frames of every channel, the last bucket shorter', () => {
    const left = new Float32Array(70);
    const right = new Float32Array(70);
    left[3] = -0.5;
    right[40] = 0.75;
    left[69] = 2;
    const { min, max } = reduceBuckets([left, right]);
    expect([...min]).toEqual([-0.5, 0, 0]);
    expect([...max]).toEqual([0, 0.75, 2]);
  });

  it('caches by the first channel array and shares the result', () => {
    const data = new Float32Array(64).fill(0.25);
    const first = peakBuckets([data]);
    expect(peakCache.get(data)).toBe(first);
    expect(peakBuckets([data])).toBe(first);
  });

  it('is filled from 64 frames per column on, not below', () => {
    const data = Float32Array.from({ length: 64 * 10 }, (_, i) => Math.sin(i / 7));
    computePeaks([data], 1, 0, 640, 11);
    expect(peakCache.has(data)).toBe(false);
    computePeaks([data], 1, 0, 640, 10);
    expect(peakCache.has(data)).toBe(true);
  });
});

describe('channelData', () => {
  it('lists the channels in order and none without audio', () => {
    const l = f32(1);
    const r = f32(2);
    expect(channelData(fakeBuffer([l, r]))).toEqual([l, r]);
    expect(channelData(fakeBuffer([l, r]))[0]).toBe(l);
    expect(channelData(null)).toEqual([]);
  });
});

/** The direct path as the definition reads: every sample of every channel in the column. */
function directColumns(channels: Float32Array[], s0: number, s1: number, columns: number, from: number, to: number) {
  const frames = s1 - s0;
  const out: number[][] = [];
  for (let col = from; col < to; col++) {
    const a = s0 + Math.floor((col * frames) / columns);
    let b = s0 + Math.floor(((col + 1) * frames) / columns);
    if (b <= a) b = Math.min(s1, a + 1);
    let lo = 1;
    let hi = -1;
    for (const data of channels)
      for (let i = a; i < b; i++) {
        if (data[i] < lo) lo = data[i];
        if (data[i] > hi) hi = data[i];
      }
    if (hi < lo) lo = hi = 0;
    out.push([Math.fround(lo + 0), Math.fround(hi + 0)]);
  }
  return out;
}

// Hundreds of random buffers: generous time so a busy machine cannot fail them.
const propertyTimeoutMs = 30_000;

describe('bucket path', () => {
  const specials = [0, -0, 1, -1, 1.5, -1.5, NaN];

  /** A random walk with spikes and special values, so that every stretch has its own extremes. */
  function walk(seed: number, frames: number): Float32Array {
    let x = seed >>> 0 || 1;
    const next = () => ((x = (Math.imul(x, 1664525) + 1013904223) >>> 0) / 2 ** 32);
    const data = new Float32Array(frames);
    let level = 0;
    for (let i = 0; i < frames; i++) {
      level = Math.max(-1.5, Math.min(1.5, level + (next() - 0.5) * 0.2));
      const r = next();
      data[i] = r < 0.01 ? specials[Math.floor(next() * specials.length)] : r < 0.03 ? level * 1.5 : level;
    }
    return data;
  }

  // Frames per column from 0.2 to 400 cover both paths and the threshold of 64 between them.
  const scenario = fc
    .record({
      channels: fc.integer({ min: 1, max: 3 }),
      frames: fc.integer({ min: 1, max: 8000 }),
      seed: fc.integer(),
      s0: fc.nat(),
      len: fc.nat(),
      perColumn: fc.oneof(
        fc.double({ min: 0.2, max: 64, noNaN: true }),
        fc.double({ min: 64, max: 400, noNaN: true }),
        fc.constantFrom(63.99, 64, 64.5, 183.75),
      ),
      from: fc.nat(),
      span: fc.nat(),
    })
    .map((r) => {
      const channels = Array.from({ length: r.channels }, (_, c) => walk(r.seed + c, r.frames));
      const s0 = r.s0 % r.frames;
      const s1 = s0 + (r.len % (r.frames - s0 + 1));
      const columns = Math.max(1, Math.floor((s1 - s0) / r.perColumn));
      const from = r.from % columns;
      const to = from + (r.span % (columns - from + 1));
      return { channels, s0, s1, columns, from, to };
    });

  it('equals the direct path column for column on any buffer, window and column count', () => {
    fc.assert(
      fc.property(scenario, ({ channels, s0, s1, columns, from, to }) => {
        // Rate 1 makes offset and duration exact frame numbers.
        const peaks = computePeaks(channels, 1, s0, s1 - s0, columns, from, to);
        const expected = s1 > s0 ? directColumns(channels, s0, s1, columns, from, to) : directColumns([], 0, 0, 1, 0, to - from);
        expect(pairs(peaks)).toEqual(expected);
      }),
      { numRuns: 250 },
    );
  }, propertyTimeoutMs);
});
