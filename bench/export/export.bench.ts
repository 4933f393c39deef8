// Export: 8 tracks of 5 minutes through the default master chain. Reports the
// offline render's realtime factor, the whole export (render, encode, the
// page's side of the hand-off) against the bare render, and encodeWav against
// a plain typed-array copy of as many bytes and against the npm package
// audiobuffer-to-wav.
import audioBufferToWav from 'audiobuffer-to-wav';
import { buildMasterChain } from '../../web/src/audio/master';
import { schedulePlayback } from '../../web/src/audio/schedule';
import { state } from '../../web/src/editor/state';
import { masterChainDelay } from '../../web/src/audio/chainDelay';
import { exportMix } from '../../web/src/io/export';
import { encodeWav, exportChannels, exportFrames, exportSampleRate } from '../../web/src/io/wav';
import { sessionEnd } from '../../web/src/model/mix';
import type { Track } from '../../web/src/model/types';
import { finish, fmt, timeRounds, type Row } from '../bench-util';

const trackCount = 8;
const seconds = 300;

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
  schedulePlayback(ctx, chain.input, state.tracks, 0);
  return ctx.startRendering();
}

/**
 * The engine's floor: the same sources straight into the destination, or
 * through the master chain alone; no track buses, gains or fades.
 */
async function sourcesOnly(throughChain: boolean): Promise<AudioBuffer> {
  const ctx = new OfflineAudioContext(exportChannels, exportFrames(sessionEnd(state.tracks)), exportSampleRate);
  const into = throughChain ? buildMasterChain(ctx, ctx.destination).input : ctx.destination;
  for (const track of state.tracks) {
    for (const clip of track.clips) {
      const source = new AudioBufferSourceNode(ctx, { buffer: clip.buffer });
      source.connect(into);
      source.start(clip.start);
    }
  }
  return ctx.startRendering();
}

document.body.innerHTML = '<div id="status"></div>';
const status = document.getElementById('status')!;
state.tracks = makeSession();
state.sessionName = 'Benchmark';
// The page's side of the hand-off, as inside the app: the bytes go to the bridge as they are.
const exportDeps = {
  buildMasterChain,
  schedulePlayback,
  masterChainDelay,
  saveFile: async (_file: unknown, name: string) => `Downloads/${name}`,
};
const lines: string[] = [];
const rows: Row[] = [];
try {
  const mix = await timeRounds(
    {
      render: bareRender,
      sources: () => sourcesOnly(false),
      chain: () => sourcesOnly(true),
      export: async () => {
        await exportMix(exportDeps);
        if (!status.textContent?.startsWith('WAV mix exported successfully')) throw new Error(`the export did not finish: ${status.textContent}`);
      },
    },
    5,
  );
  const renderMs = mix.render.bestMs;
  const factor = (seconds * 1000) / renderMs;
  lines.push(
    `render ${trackCount} tracks × ${seconds / 60} min: ${fmt(renderMs, 0)} ms, ${fmt(factor, 0)}× realtime ` +
      `(the same sources straight to the output ${fmt(mix.sources.bestMs, 0)} ms, through the master chain alone ` +
      `${fmt(mix.chain.bestMs, 0)} ms); whole export ${fmt(mix.export.bestMs, 0)} ms`,
  );
  rows.push(
    {
      group: 'Export',
      figure: `offline render, ${trackCount} tracks × ${seconds / 60} min, default master chain`,
      ours: factor,
      reference: 1,
      referenceName: 'playback in real time',
      unit: '× realtime',
      goal: '≥ 100× realtime',
      higherIsBetter: true,
    },
    {
      group: 'Export',
      figure: `offline render, ${trackCount} tracks × ${seconds / 60} min, default master chain`,
      ours: renderMs,
      reference: mix.sources.bestMs,
      referenceName: 'the same sources straight to the output',
      unit: 'ms',
      goal: '',
    },
    {
      group: 'Export',
      figure: 'whole export (render + encode + hand-off)',
      ours: mix.export.bestMs,
      reference: renderMs,
      referenceName: 'the bare render',
      unit: 'ms',
      goal: '≤ 1.3×',
    },
  );

  const rendered = await bareRender();
  const left = rendered.getChannelData(0);
  const right = rendered.getChannelData(1);
  const size = encodeWav(left, right).length;
  // Both sides allocate their 44 + 4n bytes; the copy then only moves them.
  const source = new Uint8Array(size);
  const enc = await timeRounds(
    {
      ours: () => encodeWav(left, right),
      copy: () => new Uint8Array(size).set(source),
      package: () => audioBufferToWav(rendered),
    },
    7,
  );
  const mb = fmt(size / 1e6, 1);
  lines.push(
    `encodeWav of ${mb} MB ${fmt(enc.ours.bestMs, 1)} ms; typed-array copy ${fmt(enc.copy.bestMs, 1)} ms; audiobuffer-to-wav ${fmt(enc.package.bestMs, 1)} ms`,
  );
  for (const [key, name, goal] of [
    ['copy', 'a typed-array copy of as many bytes', '≤ 1.5×'],
    ['package', 'audiobuffer-to-wav', ''],
  ] as const) {
    rows.push({ group: 'Export', figure: `encodeWav of ${mb} MB`, ours: enc.ours.bestMs, reference: enc[key].bestMs, referenceName: name, unit: 'ms', goal });
  }
} catch (error) {
  lines.push(`not run: ${String(error)}`);
}
finish(lines, rows);
