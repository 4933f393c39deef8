// Long plain WAV files are decoded in pieces; in Chromium's own decoder the
// joined pieces must be the whole file's decoding, sample for sample, and
// every file the pieces cannot reproduce exactly must be left to the whole
// decode. Pieces of 1,000 frames here, so small files cross several joins.
import { expect, test } from '@playwright/test';
import type { WavSpec } from '../src/io/wavFixtures';
import { moduleBundle } from './fixtures/bundle';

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
  { name: '64-bit float mono', ...base, format: 'float', bits: 64, channels: 1, way: 'whole' },
  { name: 'a data size past the end of the file', ...base, dataSize: 0xfffffff0, way: 'whole' },
  { name: 'a RIFF size that disagrees', ...base, riffSize: 100, way: 'whole' },
  { name: 'a partial last frame', ...base, dataSize: 2499 * 4 + 2, way: 'whole' },
  { name: 'another rate than the context’s', ...base, otherRate: true, way: 'whole' },
  { name: 'no longer than one piece', ...base, frames: 1000, way: 'whole' },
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
