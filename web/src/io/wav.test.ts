import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { encodeWav, exportFrames, exportRefusal, maxExportFrames } from './wav';

/** The conversion as stated, in double arithmetic. */
function reference(x: number): number {
  if (Number.isNaN(x)) return 0;
  return Math.trunc(Math.min(32767, Math.max(-32768, x * 32767))) + 0; // no -0: a sample has none
}

function encode(left: number[], right: number[] = left): Uint8Array {
  return encodeWav(Float32Array.from(left), Float32Array.from(right));
}

/** Reads the file back field by field, as an independent reader would. */
function parse(bytes: Uint8Array) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
  const frames = (bytes.length - 44) / 4;
  return {
    riff: tag(0),
    riffSize: view.getUint32(4, true),
    wave: tag(8),
    fmt: tag(12),
    fmtSize: view.getUint32(16, true),
    format: view.getUint16(20, true),
    channels: view.getUint16(22, true),
    sampleRate: view.getUint32(24, true),
    byteRate: view.getUint32(28, true),
    blockAlign: view.getUint16(32, true),
    bits: view.getUint16(34, true),
    data: tag(36),
    dataSize: view.getUint32(40, true),
    left: Array.from({ length: frames }, (_, p) => view.getInt16(44 + 4 * p, true)),
    right: Array.from({ length: frames }, (_, p) => view.getInt16(46 + 4 * p, true)),
  };
}

describe('encodeWav', () => {
  it('writes the empty session’s second as a 176,444-byte file with the canonical header', () => {
    const silence = new Float32Array(44100);
    const bytes = encodeWav(silence, silence);
    expect(bytes.length).toBe(176444);
    const { left, right, ...header } = parse(bytes);
    expect(header).toEqual({
      riff: 'RIFF',
      riffSize: 176436,
      wave: 'WAVE',
      fmt: 'fmt ',
      fmtSize: 16,
      format: 1,
      channels: 2,
      sampleRate: 44100,
      byteRate: 176400,
      blockAlign: 4,
      bits: 16,
      data: 'data',
      dataSize: 176400,
    });
    expect(left.every((s) => s === 0) && right.every((s) => s === 0)).toBe(true);
  });

  it.each([
    { sample: '+1', x: 1, expected: 32767 },
    { sample: '-1', x: -1, expected: -32767 },
    { sample: '0.5', x: 0.5, expected: 16383 },
    { sample: '-0.5', x: -0.5, expected: -16383 },
    { sample: '1.5', x: 1.5, expected: 32767 },
    { sample: '-1.5', x: -1.5, expected: -32768 },
    { sample: 'NaN', x: NaN, expected: 0 },
    { sample: '+Infinity', x: Infinity, expected: 32767 },
    { sample: '-Infinity', x: -Infinity, expected: -32768 },
    // Only inputs at or below -32768/32767 reach -32768; the float32 nearest it lies just above.
    { sample: 'the float32 nearest -32768/32767', x: Math.fround(-32768 / 32767), expected: -32767 },
    { sample: 'the next float32 below -32768/32767', x: -1.0000306367874146, expected: -32768 },
    // Float32 maths would round this product up to 1; double keeps it below.
    { sample: 'the float32 nearest 1/32767', x: Math.fround(1 / 32767), expected: 0 },
  ])('writes the sample $sample as $expected', ({ x, expected }) => {
    expect(parse(encode([x])).left).toEqual([expected]);
  });

  it('puts the left channel first and the right second in every frame', () => {
    const { left, right } = parse(encode([0.25, -0.75, 0], [-0.25, 0.75, 1]));
    expect(left).toEqual([8191, -24575, 0]);
    expect(right).toEqual([-8191, 24575, 32767]);
  });

  it('matches the double-precision conversion for any float32 sample, near the steps most of all', () => {
    // Truncation differs from float32 maths only just around k/32767, so most
    // samples are drawn a few float32 steps from one.
    const bits = new Uint32Array(1);
    const float = new Float32Array(bits.buffer);
    const nearStep = fc.tuple(fc.integer({ min: -32768, max: 32767 }), fc.integer({ min: -3, max: 3 })).map(([k, ulps]) => {
      float[0] = k / 32767;
      if (float[0] !== 0) bits[0] += ulps;
      return float[0];
    });
    const sample = fc.oneof(nearStep, fc.float({ min: -2, max: 2 }), fc.constant(NaN));
    fc.assert(
      fc.property(fc.array(sample, { minLength: 1, maxLength: 64 }), (values) => {
        const channel = Float32Array.from(values);
        const { left } = parse(encodeWav(channel, channel));
        expect(left).toEqual(Array.from(channel, reference));
      }),
      { numRuns: 2000 },
    );
  });

  it('writes nothing beyond the frames of the shorter channel', () => {
    expect(encode([0.1, 0.2, 0.3], [0.1, 0.2]).length).toBe(44 + 8);
  });
});

describe('exportFrames', () => {
  it.each([
    ['no clip length: one second', 0, 44100],
    ['a clip ending at 2 s', 2, 88200],
    ['1.1 s, a little above 48,510 frames in double precision', 1.1, 48511],
    ['a whole frame exactly', 1 / 44100, 1],
    ['a sliver of a frame is at least one', 1e-9, 1],
    ['the longest mix that fits', maxExportFrames / 44100, maxExportFrames],
  ])('%s', (_, end, frames) => {
    expect(exportFrames(end)).toBe(frames);
  });
});

describe('exportRefusal', () => {
  it.each([1, 44100, maxExportFrames])('lets %i frames through', (frames) => {
    expect(exportRefusal(frames)).toBeNull();
  });

  it.each([
    [
      maxExportFrames + 1,
      'the mix is 6 h 45 min 47.9 s long, but a WAV file holds at most 6 h 45 min 47.8 s; shorten the session to export it',
    ],
    [
      exportFrames(7 * 3600),
      'the mix is 7 h 0 min 0.0 s long, but a WAV file holds at most 6 h 45 min 47.8 s; shorten the session to export it',
    ],
    [Infinity, 'the mix has no finite length'],
    [NaN, 'the mix has no finite length'],
  ])('refuses %d frames', (frames, text) => {
    expect(exportRefusal(frames)).toBe(text);
  });
});
