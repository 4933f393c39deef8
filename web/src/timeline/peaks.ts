// Waveform peaks: per device column the lowest and highest sample of the
// source audio it covers, all channels merged. Long views read a cache of
// min/max per 32-frame bucket, computed once per source buffer.
//
// Every fold starts at lo = 1, hi = -1 and takes a value only when it is
// strictly lower or higher, so NaN never enters and a column's pair is
// min(1, samples…) and max(-1, samples…). Buckets fold the same way, which
// makes the bucket path and the direct path give identical columns.

import { foldWholeBuckets } from './kernel/simdBuckets';

/** Frames per cached bucket. */
export const peakBucket = 32;
/** Frames per column from which the bucket cache is used. */
export const bucketThreshold = 2 * peakBucket;

export interface MinMax {
  min: Float32Array;
  max: Float32Array;
}

/**
 * Peak buckets by the buffer's first-channel array. The platform hands out the
 * same array for every request of one buffer's channel 0, and the entry lives
 * exactly as long as that array: clips, copies, split pieces and undo steps.
 */
export const peakCache = new WeakMap<Float32Array, MinMax>();

/** A buffer's channel arrays, channel 0 first; none for a clip without audio. */
export function channelData(buffer: AudioBuffer | null): Float32Array[] {
  if (!buffer) return [];
  const channels: Float32Array[] = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) channels.push(buffer.getChannelData(c));
  return channels;
}

/** Min/max per 32-frame bucket over the whole buffer; cached on first use. */
export function peakBuckets(channels: readonly Float32Array[]): MinMax {
  const key = channels[0];
  const cached = key && peakCache.get(key);
  if (cached) return cached;
  const buckets = newBuckets(channels);
  // The vector kernel takes the whole buckets where it runs; the plain loop does the rest.
  const whole = Math.floor((channels[0]?.length ?? 0) / peakBucket);
  const done = foldWholeBuckets(channels, buckets.min, buckets.max, whole) ? whole : 0;
  foldBuckets(channels, buckets, done, buckets.min.length);
  normaliseZeros(buckets);
  if (key) peakCache.set(key, buckets);
  return buckets;
}

/** The plain reduction: the fallback of the vector kernel and its oracle in tests. */
export function reduceBuckets(channels: readonly Float32Array[]): MinMax {
  const buckets = newBuckets(channels);
  foldBuckets(channels, buckets, 0, buckets.min.length);
  normaliseZeros(buckets);
  return buckets;
}

/** ceil(frames ÷ 32) buckets, each at the start of a fold. */
function newBuckets(channels: readonly Float32Array[]): MinMax {
  const count = Math.ceil((channels[0]?.length ?? 0) / peakBucket);
  return { min: new Float32Array(count).fill(1), max: new Float32Array(count).fill(-1) };
}

/** Folds every sample of buckets k0…k1-1 on every channel into their running values. */
function foldBuckets(channels: readonly Float32Array[], { min, max }: MinMax, k0: number, k1: number): void {
  for (const data of channels) {
    const n = data.length;
    for (let k = k0; k < k1; k++) {
      let lo = min[k];
      let hi = max[k];
      const end = Math.min(n, (k + 1) * peakBucket);
      for (let i = k * peakBucket; i < end; i++) {
        const v = data[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      min[k] = lo;
      max[k] = hi;
    }
  }
}

/** +0 turns -0 into 0, so a result does not depend on the order of folding. */
function normaliseZeros({ min, max }: MinMax): void {
  for (let k = 0; k < min.length; k++) {
    min[k] += 0;
    max[k] += 0;
  }
}

/**
 * Peak columns from..to-1 of a clip drawn over `columns` device columns: the
 * source window is offset…offset+duration seconds, cut to the buffer.
 */
export function computePeaks(
  channels: readonly Float32Array[],
  rate: number,
  offset: number,
  duration: number,
  columns: number,
  from = 0,
  to = columns,
): MinMax {
  const size = Math.max(0, to - from);
  const out: MinMax = { min: new Float32Array(size), max: new Float32Array(size) };
  const n = channels[0]?.length ?? 0;
  const s0 = Math.min(n, Math.max(0, Math.round(offset * rate)));
  const s1 = Math.min(n, s0 + Math.max(0, Math.round(duration * rate)));
  const frames = s1 - s0;
  if (!(frames > 0) || !(columns > 0)) return out;

  const buckets = frames / columns >= bucketThreshold ? peakBuckets(channels) : null;
  // Columns outside 0…columns-1 lie outside the clip and stay 0.
  const first = Math.max(from, 0);
  const last = Math.min(to, columns);
  for (let col = first; col < last; col++) {
    const a = s0 + Math.floor((col * frames) / columns);
    let b = s0 + Math.floor(((col + 1) * frames) / columns);
    if (b <= a) b = Math.min(s1, a + 1);
    const fold = buckets ? foldWithBuckets(channels, buckets, a, b) : foldSamples(channels, a, b, 1, -1);
    let lo = fold[0];
    let hi = fold[1];
    if (hi < lo) lo = hi = 0;
    // As for the buckets: no -0.
    out.min[col - from] = lo + 0;
    out.max[col - from] = hi + 0;
  }
  return out;
}

/** Folds every sample a…b-1 of every channel into (lo, hi). */
function foldSamples(channels: readonly Float32Array[], a: number, b: number, lo: number, hi: number): [number, number] {
  for (const data of channels) {
    for (let i = a; i < b; i++) {
      const v = data[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  return [lo, hi];
}

/** Whole buckets inside a…b-1 from the cache, the partly covered ends sample by sample. */
function foldWithBuckets(channels: readonly Float32Array[], buckets: MinMax, a: number, b: number): [number, number] {
  const k0 = Math.ceil(a / peakBucket);
  const k1 = Math.floor(b / peakBucket);
  let lo = 1;
  let hi = -1;
  for (let k = k0; k < k1; k++) {
    const bl = buckets.min[k];
    const bh = buckets.max[k];
    if (bl < lo) lo = bl;
    if (bh > hi) hi = bh;
  }
  [lo, hi] = foldSamples(channels, a, Math.min(b, k0 * peakBucket), lo, hi);
  return foldSamples(channels, Math.max(a, k1 * peakBucket), b, lo, hi);
}
