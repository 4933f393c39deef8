import { describe, expect, it } from 'vitest';
import { wavFile, type WavSpec } from './wavFixtures';
import { headerProbeBytes, pieceHeader, pieceRuns, readWavLayout } from './wavLayout';

const stereo16: WavSpec = { format: 'pcm', bits: 16, channels: 2, sampleRate: 44100, frames: 300 };
const plainLayout = { blockAlign: 4, dataOffset: 44, frames: 300 };
/** Its data chunk is odd-sized, so a pad byte follows it. */
const oddMono8: WavSpec = { ...stereo16, bits: 8, channels: 1, frames: 301 };
/** The layout of the bytes as a file, and the reads that found it. */
async function readLayout(bytes: Uint8Array) {
  const reads: [number, number][] = [];
  const layout = await readWavLayout(bytes.length, async (start, end) => {
    reads.push([start, end]);
    return bytes.slice(start, end);
  });
  return { layout, reads };
}
const layoutOf = async (bytes: Uint8Array) => (await readLayout(bytes)).layout;

/** The same bytes with a 32-bit little-endian field at `at` overwritten. */
function patched(bytes: Uint8Array, at: number, value: number, width: 2 | 4 = 4): Uint8Array {
  const copy = new Uint8Array(bytes);
  const view = new DataView(copy.buffer);
  if (width === 2) view.setUint16(at, value, true);
  else view.setUint32(at, value, true);
  return copy;
}

describe('readWavLayout', () => {
  it.each<[string, WavSpec, { blockAlign: number; dataOffset: number; frames: number }]>([
    ['16-bit stereo', stereo16, plainLayout],
    ['8-bit mono, odd data length', oddMono8, { blockAlign: 1, dataOffset: 44, frames: 301 }],
    ['24-bit mono', { ...stereo16, bits: 24, channels: 1 }, { blockAlign: 3, dataOffset: 44, frames: 300 }],
    ['extensible float', { ...stereo16, format: 'float', bits: 32, extensible: true }, { blockAlign: 8, dataOffset: 68, frames: 300 }],
    // An odd-sized chunk before the data is padded; a chunk after it is none of the samples.
    ['chunks around the data', { ...stereo16, before: [['LIST', 7]], after: [['id3 ', 20]] }, { blockAlign: 4, dataOffset: 60, frames: 300 }],
    // Nothing but another data chunk behind the data counts: not chunks, pad bytes, or bytes too few for a chunk header.
    ['stray bytes behind the RIFF chunk', { ...stereo16, trailing: 7 }, plainLayout],
    ['odd data, its pad byte, then stray bytes', { ...oddMono8, trailing: 1 }, { blockAlign: 1, dataOffset: 44, frames: 301 }],
    ['odd-sized chunks and stray bytes behind the data', { ...stereo16, after: [['LIST', 21], ['id3 ', 9]], trailing: 5 }, plainLayout],
    ['a chunk behind the data longer than one read', { ...stereo16, after: [['JUNK', 2 * headerProbeBytes + 1]] }, plainLayout],
  ])('%s', async (_, spec, expected) => {
    const layout = await layoutOf(wavFile(spec));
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
    // The engines decode the last data chunk of a file, wherever it lies.
    ['another data chunk behind the data', wavFile({ ...stereo16, after: [['data', 400]] })],
    ['an empty data chunk behind the data', wavFile({ ...stereo16, after: [['data', 0]] })],
    ['a data chunk behind odd data and its pad byte', wavFile({ ...oddMono8, after: [['data', 10]] })],
    ['a data chunk behind other chunks', wavFile({ ...stereo16, after: [['LIST', 21], ['id3 ', 4], ['data', 400]] })],
    ['a data chunk behind a chunk longer than one read', wavFile({ ...stereo16, after: [['JUNK', headerProbeBytes + 3], ['data', 4]] })],
    ['a data chunk past the end of the RIFF chunk', wavFile({ ...stereo16, after: [['data', 400]], riffSize: 4 + 24 + 8 + 1200 })],
  ])('none for %s', async (_, bytes) => expect(await layoutOf(bytes)).toBeNull());

  it('reads the front of the file and what lies behind its data, never the data', async () => {
    const bytes = wavFile({ ...stereo16, frames: 100_000, after: [['LIST', 30]] });
    const dataEnd = 44 + 400_000;
    expect(await readLayout(bytes)).toMatchObject({ layout: { frames: 100_000 }, reads: [[0, headerProbeBytes], [dataEnd, dataEnd + 38]] });
  });
});

describe('pieceHeader', () => {
  it.each<[string, WavSpec]>([
    ['plain PCM', stereo16],
    ['extensible float', { ...stereo16, format: 'float', bits: 32, channels: 1, extensible: true }],
  ])('makes a file of %s whose layout is the source’s, for the run’s frames', async (_, spec) => {
    const source = (await layoutOf(wavFile({ ...spec, before: [['LIST', 9]], after: [['id3 ', 4]] })))!;
    const header = pieceHeader(source, 7);
    const piece = new Uint8Array(header.length + 7 * source.blockAlign);
    piece.set(header);
    expect(await layoutOf(piece)).toEqual({ ...source, frames: 7, dataOffset: header.length });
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
