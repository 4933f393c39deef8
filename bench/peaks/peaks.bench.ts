// The first reduction of a long buffer into peak buckets runs inside a paint
// and holds up the page, so its speed is felt. Measured on one hour of stereo
// 44.1 kHz audio against three references over the same samples: a plain sum
// (the memory-read floor), a plain min/max loop, and the npm package
// webaudio-peaks at 32 samples per peak.
import webaudioPeaks from 'webaudio-peaks';
import { channelData, peakBuckets, peakCache, reduceBuckets } from '../../web/src/timeline/peaks';
import { foldWholeBuckets } from '../../web/src/timeline/kernel/simdBuckets';
import { finish, fmt, longAudio, timeRounds, type Row } from '../bench-util';

const rate = 44100;
const audio = longAudio(3600, rate);
const channels = channelData(audio);
const frames = audio.length;

function sum(data: readonly Float32Array[]): number {
  let s = 0;
  for (const channel of data) for (let i = 0; i < channel.length; i++) s += channel[i];
  return s;
}

const timings = await timeRounds(
  {
    floor: () => sum(channels),
    loop: () => reduceBuckets(channels),
    package: () => webaudioPeaks(audio, 32, false),
    ours: () => {
      peakCache.delete(channels[0]);
      return peakBuckets(channels);
    },
  },
  5,
);

const vector = foldWholeBuckets([new Float32Array(32)], new Float32Array(1), new Float32Array(1), 1);
const lines = [
  `one hour, 2 channels, ${frames.toLocaleString('en')} frames; vector kernel ${vector ? 'runs' : 'not available, plain loop'}`,
];
const names = { floor: 'plain sum, the read floor', loop: 'plain min/max loop', package: 'webaudio-peaks, 32 per peak', ours: 'peakBuckets (first reduction)' };
for (const key of ['floor', 'loop', 'package', 'ours'] as const) {
  const { bestMs, medianMs } = timings[key];
  const mfps = frames / (bestMs / 1000) / 1e6;
  lines.push(`${names[key].padEnd(30)} median ${fmt(medianMs).padStart(7)} ms  best ${fmt(bestMs).padStart(7)} ms  ${fmt(mfps, 0).padStart(5)} M frames/s`);
}
lines.push(`webaudio-peaks ÷ plain loop: ×${fmt(timings.package.bestMs / timings.loop.bestMs, 2)}`);

const figure = 'peakBuckets, one hour stereo 44.1 kHz';
const row = (key: 'floor' | 'loop' | 'package', goal: string): Row => ({
  group: 'Peaks',
  figure,
  ours: timings.ours.bestMs,
  reference: timings[key].bestMs,
  referenceName: names[key],
  unit: 'ms',
  goal,
});
finish(lines, [row('floor', '≤ 2× the read floor'), row('loop', ''), row('package', '')]);
