// The first reduction of a long buffer into peak buckets runs inside a paint
// and holds up the page, so its speed is felt. Measured on one hour of stereo
// 44.1 kHz audio against two references over the same samples: a plain sum
// (the memory-read floor) and a plain min/max loop.
import { peakBuckets, peakCache, reduceBuckets } from '../../web/src/timeline/peaks';
import { finish, fmt, time } from '../bench-util';

const rate = 44100;
const frames = 3600 * rate;

/** A second of a sweeping tone with a little noise, repeated to the full length. */
function makeChannel(phase: number): Float32Array {
  const data = new Float32Array(frames);
  let seed = 12345 + phase;
  for (let i = 0; i < rate; i++) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    data[i] = 0.8 * Math.sin((i * (0.01 + i * 1e-7)) + phase) + (seed / 2 ** 32 - 0.5) * 0.1;
  }
  for (let filled = rate; filled < frames; filled *= 2) data.copyWithin(filled, 0, Math.min(filled, frames - filled));
  return data;
}

function sum(channels: Float32Array[]): number {
  let s = 0;
  for (const data of channels) for (let i = 0; i < data.length; i++) s += data[i];
  return s;
}

const channels = [makeChannel(0), makeChannel(1)];
const lines: string[] = [`one hour, 2 channels, ${frames.toLocaleString('en')} frames`];
const rows: [string, () => unknown][] = [
  ['plain sum (read floor)', () => sum(channels)],
  ['plain min/max loop', () => reduceBuckets(channels)],
  [
    'peakBuckets (first reduction)',
    () => {
      peakCache.delete(channels[0]);
      return peakBuckets(channels);
    },
  ],
];
let floorMs = 0;
for (const [name, fn] of rows) {
  const { bestMs, medianMs } = time(fn, 3);
  if (!floorMs) floorMs = medianMs;
  const mfps = frames / (medianMs / 1000) / 1e6;
  lines.push(`${name.padEnd(32)} median ${fmt(medianMs).padStart(7)} ms  best ${fmt(bestMs).padStart(7)} ms  ${fmt(mfps, 0).padStart(5)} M frames/s  ×${fmt(medianMs / floorMs, 2)} of the floor`);
}
finish(lines);
