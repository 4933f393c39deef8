// Plain WAV files are decoded in pieces; in Chromium's own decoder the
// joined pieces must be the whole file's decoding, sample for sample, and
// every file the pieces cannot reproduce exactly must be left to the whole
// decode. Pieces of 1,000 frames here, so small files cross several joins.
import { expect, test } from '@playwright/test';
import { wavFile, type WavSpec } from '../src/io/wavFixtures';
import { writeAudioFiles } from './fixtures/audio';
import { moduleBundle } from './fixtures/bundle';
import { openSession, recordStatus } from './fixtures/session';

let bundle: Promise<string>;
test.beforeAll(() => {
  bundle = moduleBundle('pieces', [
    ['decodeWavInPieces', 'io/pieceDecode'],
    ['wavFile', 'io/wavFixtures'],
  ]);
});

type Case = Omit<WavSpec, 'sampleRate'> & { name: string; way: 'pieces' | 'whole'; otherRate?: boolean };
const base = { format: 'pcm', bits: 16, channels: 2, frames: 2500 } as const;
const cases: Case[] = [
  { name: '16-bit stereo, the last piece partial', ...base, way: 'pieces' },
  { name: '16-bit stereo, whole pieces only', ...base, frames: 2000, way: 'pieces' },
  { name: '8-bit mono, odd data length', ...base, bits: 8, channels: 1, frames: 2501, way: 'pieces' },
  { name: '24-bit mono', ...base, bits: 24, channels: 1, frames: 3333, way: 'pieces' },
  { name: '32-bit integer stereo', ...base, bits: 32, way: 'pieces' },
  { name: '32-bit float stereo', ...base, format: 'float', bits: 32, way: 'pieces' },
    { name: 'extensible 24-bit stereo', ...base, bits: 24, extensible: true, way: 'pieces' },
  { name: 'extensible float stereo', ...base, format: 'float', bits: 32, extensible: true, way: 'pieces' },
  { name: 'chunks before and after the data', ...base, before: [['LIST', 31]], after: [['id3 ', 64]], way: 'pieces' },
  { name: 'odd data, its pad byte and stray bytes after it', ...base, bits: 8, channels: 1, frames: 2501, trailing: 5, way: 'pieces' },
  { name: 'no longer than one piece, stray bytes after it', ...base, frames: 999, trailing: 3, way: 'pieces' },
  { name: 'no longer than one piece', ...base, frames: 1000, way: 'pieces' },
  { name: '64-bit float mono', ...base, format: 'float', bits: 64, channels: 1, way: 'whole' },
  { name: 'a data size past the end of the file', ...base, dataSize: 0xfffffff0, way: 'whole' },
  { name: 'a RIFF size that disagrees', ...base, riffSize: 100, way: 'whole' },
  { name: 'a partial last frame', ...base, dataSize: 2499 * 4 + 2, way: 'whole' },
  { name: 'another rate than the context’s', ...base, otherRate: true, way: 'whole' },
  // The engine decodes the last data chunk of a file, so only the whole decode gives what it gives.
  { name: 'another data chunk after the data', ...base, after: [['data', 400]], way: 'whole' },
  { name: 'an empty data chunk after the data', ...base, after: [['data', 0]], way: 'whole' },
  { name: 'a data chunk past the end of the RIFF chunk', ...base, after: [['data', 400]], riffSize: 4 + 24 + 8 + 2500 * 4, way: 'whole' },
];

test('the pieces of a plain WAV join into the whole file’s decoding; every other file is decoded whole', async ({ page }) => {
  await page.goto('./');
  await page.addScriptTag({ content: await bundle });
  const results = await page.evaluate(async (cases) => {
    type Pieces = {
      decodeWavInPieces(ctx: BaseAudioContext, file: Blob, pieceFrames: number): Promise<AudioBuffer | null>;
      wavFile(spec: WavSpec): Uint8Array<ArrayBuffer>;
    };
    const { decodeWavInPieces, wavFile } = (window as unknown as { pieces: Pieces }).pieces;
    const ctx = new AudioContext();
    const out = [];
    for (const { name, way, otherRate, ...spec } of cases) {
      const bytes = wavFile({ ...spec, sampleRate: otherRate ? ctx.sampleRate / 2 : ctx.sampleRate });
      const pieces = await decodeWavInPieces(ctx, new Blob([bytes]), 1000);
      if (!pieces) {
        out.push({ name, way: 'whole' });
        continue;
      }
      const whole = await ctx.decodeAudioData(bytes.slice().buffer);
      let differing = 0;
      for (let c = 0; c < whole.numberOfChannels; c++) {
        const a = whole.getChannelData(c);
        const b = pieces.getChannelData(c);
        for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) differing++;
      }
      out.push({
        name,
        way: 'pieces',
        whole: [whole.length, whole.numberOfChannels, whole.sampleRate],
        pieces: [pieces.length, pieces.numberOfChannels, pieces.sampleRate],
        differing,
      });
    }
    return out;
  }, cases as (WavSpec & Case)[]);

  const rate = await page.evaluate(() => new AudioContext().sampleRate);
  expect(results).toEqual(
    cases.map(({ name, way, frames, channels }) =>
      way === 'whole' ? { name, way } : { name, way, whole: [frames, channels, rate], pieces: [frames, channels, rate], differing: 0 },
    ),
  );
});

test('a long WAV with another data chunk after its data imports as the engine decodes it whole', async ({ page }) => {
  const errors = await openSession(page);
  const rate = await page.evaluate(() => new AudioContext().sampleRate);
  const long: WavSpec = { format: 'pcm', bits: 16, channels: 2, sampleRate: rate, frames: 2 ** 21 + 4321 };
  const seen = await recordStatus(page);
  await page.setInputFiles(
    '#files',
    writeAudioFiles({
      'last.wav': Buffer.from(wavFile({ ...long, after: [['data', 5000 * 4]] })),
      'empty.wav': Buffer.from(wavFile({ ...long, after: [['data', 0]] })),
    }),
  );
  await expect.poll(async () => (await seen()).slice(0, 4)).toEqual([
    'Decoding last.wav…',
    `Loaded last.wav · 00:00.1 · 2 ch · ${rate / 1000} kHz`,
    'Decoding empty.wav…',
    'Could not decode empty.wav',
  ]);
  expect(await page.evaluate(() => window.__qrvlAudio!.tracks.map((t) => t.clips.map((c) => [c.name, c.buffer?.length])))).toEqual([
    [['last', 5000]],
  ]);
  expect(errors).toEqual([]);
});
