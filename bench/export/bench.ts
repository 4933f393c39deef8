// Export benchmark, run in the browser: 8 tracks of 5 minutes through the
// default master chain. Reports the offline render's realtime factor, the
// whole export (render, encode, hand-off) against the bare render, and
// encodeWav against a plain typed-array copy of the same number of bytes.
import { buildMasterChain } from '../../web/src/audio/master';
import { schedulePlayback } from '../../web/src/audio/schedule';
import { state } from '../../web/src/editor/state';
import { exportWav } from '../../web/src/io/export';
import { encodeWav, exportChannels, exportFrames, exportSampleRate } from '../../web/src/io/wav';
import { sessionEnd } from '../../web/src/model/mix';
import type { Track } from '../../web/src/model/types';

const trackCount = 8;
const seconds = 300;
const runs = 3;

export interface Figure {
  label: string;
  value: number;
  unit: string;
  reference: string;
  ratio: number;
  goal: string;
}

/** Eight tracks, each one 5-minute stereo tone of its own pitch, panned across the field. */
function makeSession(): Track[] {
  const frames = seconds * exportSampleRate;
  return Array.from({ length: trackCount }, (_, i) => {
    const buffer = new AudioBuffer({ length: frames, numberOfChannels: 2, sampleRate: exportSampleRate });
    const step = (2 * Math.PI * (110 * (i + 1))) / exportSampleRate;
    const left = buffer.getChannelData(0);
    for (let p = 0; p < frames; p++) left[p] = 0.2 * Math.sin(step * p);
    buffer.copyToChannel(left, 1);
    const id = 2 * i + 1;
    return {
      id,
      name: `Audio ${i + 1}`,
      color: '#f3a44b',
      mute: false,
      solo: false,
      gain: 0.8,
      pan: -1 + (2 * i) / (trackCount - 1),
      clips: [
        { id: id + 1, name: `Tone ${i + 1}`, buffer, start: 0, offset: 0, duration: seconds, gain: 1, fadeIn: 0.5, fadeOut: 0.5, reverse: false },
      ],
    };
  });
}

/** The render alone, built the way the export builds it. */
async function bareRender(): Promise<AudioBuffer> {
  const ctx = new OfflineAudioContext(exportChannels, exportFrames(sessionEnd(state.tracks)), exportSampleRate);
  const chain = buildMasterChain(ctx, ctx.destination);
  schedulePlayback(ctx, chain.input, 0);
  return ctx.startRendering();
}

/** Wall time of one run, ms, after a collection when the browser allows one. */
async function timeOnce(run: () => unknown): Promise<number> {
  (window as { gc?: () => void }).gc?.();
  const t0 = performance.now();
  await run();
  return performance.now() - t0;
}

const median = (values: number[]) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

/**
 * Runs `subject` and `reference` alternately, after one warm-up of each, so
 * that a busy machine slows both alike; medians of both and of the ratios.
 */
async function compare(subject: () => unknown, reference: () => unknown, count: number) {
  await subject();
  await reference();
  const subjectMs: number[] = [];
  const referenceMs: number[] = [];
  for (let i = 0; i < count; i++) {
    subjectMs.push(await timeOnce(subject));
    referenceMs.push(await timeOnce(reference));
  }
  return {
    subjectMs: median(subjectMs),
    referenceMs: median(referenceMs),
    ratio: median(subjectMs.map((ms, i) => ms / referenceMs[i])),
  };
}

async function measure(): Promise<Figure[]> {
  state.tracks = makeSession();
  state.sessionName = 'Benchmark';

  const exported = await compare(exportWav, bareRender, runs);
  const status = document.getElementById('status')?.textContent ?? '';
  if (!status.startsWith('WAV mix exported successfully')) throw new Error(`export did not finish: ${status}`);

  const rendered = await bareRender();
  const left = rendered.getChannelData(0);
  const right = rendered.getChannelData(1);
  const size = encodeWav(left, right).length;
  // Both sides allocate their 44 + 4n bytes; the copy then only moves them.
  const source = new Uint8Array(size);
  const encoded = await compare(() => encodeWav(left, right), () => new Uint8Array(size).set(source), 11);

  const renderMs = exported.referenceMs;
  return [
    {
      label: `render ${trackCount} tracks × ${seconds / 60} min, default master chain`,
      value: renderMs,
      unit: 'ms',
      reference: `${seconds} s of audio`,
      ratio: (seconds * 1000) / renderMs,
      goal: '≥ 100× realtime',
    },
    {
      label: 'whole export (render + encode + hand-off)',
      value: exported.subjectMs,
      unit: 'ms',
      reference: `the bare render, ${renderMs.toFixed(0)} ms`,
      ratio: exported.ratio,
      goal: '≤ 1.3×',
    },
    {
      label: `encodeWav of ${(size / 1e6).toFixed(1)} MB`,
      value: encoded.subjectMs,
      unit: 'ms',
      reference: `a typed-array copy of as many bytes, ${encoded.referenceMs.toFixed(1)} ms`,
      ratio: encoded.ratio,
      goal: '≤ 1.5×',
    },
  ];
}

declare global {
  interface Window {
    runBench?: () => Promise<Figure[]>;
  }
}
window.runBench = measure;
