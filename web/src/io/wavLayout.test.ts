import { describe, expect, it } from 'vitest';
import { wavFile, type WavSpec } from './wavFixtures';
import { headerProbeBytes, parseWavLayout, pieceHeader, pieceRuns } from './wavLayout';

const stereo16: WavSpec = { format: 'pcm', bits: 16, channels: 2, sampleRate: 44100, frames: 300 };
const layoutOf = (bytes: Uint8Array) => parseWavLayout(bytes.subarray(0, headerProbeBytes), bytes.length);

/** The same bytes with a 32-bit little-endian field at `at` overwritten. */
function patched(bytes: Uint8Array, at: number, value: number, width: 2 | 4 = 4): Uint8Array {
  const copy = new Uint8Array(bytes);
  const view = new DataView(copy.buffer);
  if (width === 2) view.setUint16(at, value, true);
  else view.setUint32(at, value, true);
  return copy;
}

describe('parseWavLayout', () => {
  it.each<[string, WavSpec, { blockAlign: number; dataOffset: number; frames: number }]>([
    ['16-bit stereo', stereo16, { blockAlign: 4, dataOffset: 44, frames: 300 }],
    ['8-bit mono, odd data length', { ...stereo16, bits: 8, channels: 1, frames: 301 }, { blockAlign: 1, dataOffset: 44, frames: 301 }],
    ['24-bit mono', { ...stereo16, bits: 24, channels: 1 }, { blockAlign: 3, dataOffset: 44, frames: 300 }],
    ['extensible float', { ...stereo16, format: 'float', bits: 32, extensible: true }, { blockAlign: 8, dataOffset: 68, frames: 300 }],
    // An odd-sized chunk before the data is padded; a chunk after it is none of the samples.
    ['chunks around the data', { ...stereo16, before: [['LIST', 7]], after: [['id3 ', 20]] }, { blockAlign: 4, dataOffset: 60, frames: 300 }],
  ])('%s', (_, spec, expected) => {
    const layout = layoutOf(wavFile(spec));
    expect(layout).toMatchObject({ channels: spec.channels, sampleRate: spec.sampleRate, ...expected });
    expect(layout!.formatChunk.length).toBe(spec.extensible ? 48 : 24);
  });

  const plain = wavFile(stereo16);
  it.each<[string, Uint8Array]>([
    ['not RIFF', patched(plain, 0, 0x58464952)],
    ['not WAVE', patched(plain, 8, 0x20495641)],
    ['a compressed format', patched(plain, 20, 2, 2)],
    ['an extensible compressed subformat', patched(wavFile({ ...stereo16, extensible: true }), 44, 2, 2)],
    ['fewer valid bits than the container', patched(wavFile({ ...stereo16, extensible: true }), 38, 12, 2)],
    ['three channels', wavFile({ ...stereo16, channels: 3 })],
    ['20-bit samples', patched(patched(patched(plain, 34, 20, 2), 32, 5, 2), 28, 44100 * 5)],
    ['16-bit float', patched(plain, 20, 3, 2)],
    // Not every engine decodes these at all.
    ['64-bit float', wavFile({ ...stereo16, format: 'float', bits: 64 })],
    ['a frame size that disagrees', patched(plain, 32, 6, 2)],
    ['a byte rate that disagrees', wavFile({ ...stereo16, byteRate: 1000 })],
    ['a data chunk longer than the file', wavFile({ ...stereo16, dataSize: 0xffffffff })],
    ['a data chunk past the RIFF chunk', wavFile({ ...stereo16, riffSize: 500 })],
    ['a RIFF chunk longer than the file', wavFile({ ...stereo16, riffSize: 2000 })],
    ['a data chunk of no frames', wavFile({ ...stereo16, frames: 0 })],
    ['a partial last frame', wavFile({ ...stereo16, dataSize: 1198 })],
    ['data before the format', patched(patched(plain, 12, 0x61746164), 36, 0x20746d66)],
    ['two format chunks', wavFile({ ...stereo16, before: [['fmt ', 16]] })],
    ['the data chunk beyond the bytes read', wavFile({ ...stereo16, before: [['JUNK', headerProbeBytes]] })],
  ])('none for %s', (_, bytes) => expect(layoutOf(bytes)).toBeNull());
});

describe('pieceHeader', () => {
  it.each<[string, WavSpec]>([
    ['plain PCM', stereo16],
    ['extensible float', { ...stereo16, format: 'float', bits: 32, channels: 1, extensible: true }],
  ])('makes a file of %s whose layout is the source’s, for the run’s frames', (_, spec) => {
    const source = layoutOf(wavFile({ ...spec, before: [['LIST', 9]], after: [['id3 ', 4]] }))!;
    const header = pieceHeader(source, 7);
    const piece = new Uint8Array(header.length + 7 * source.blockAlign);
    piece.set(header);
    expect(layoutOf(piece)).toEqual({ ...source, frames: 7, dataOffset: header.length });
    expect(new DataView(piece.buffer).getUint32(4, true)).toBe(piece.length - 8);
  });
});

describe('pieceRuns', () => {
  it.each<[number, number, [number, number][]]>([
    [10, 4, [[0, 4], [4, 4], [8, 2]]],
    [8, 4, [[0, 4], [4, 4]]],
    [3, 4, [[0, 3]]],
  ])('%i frames in pieces of %i', (frames, piece, runs) => expect(pieceRuns(frames, piece)).toEqual(runs));
});
