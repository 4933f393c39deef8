// Where the samples of a plain PCM or IEEE-float WAV file lie, and the small
// WAV files that each hold one run of its frames. A file qualifies only when
// every size in its header agrees with the others and with the file's length,
// and no other data chunk follows its own; anything unusual returns null, so
// the caller decodes the file whole. Pure: the file's bytes come through a
// reader.

/** The bytes read from the front of a file to find its layout, and at a time behind its data; a data chunk further in means no layout. */
export const headerProbeBytes = 64 * 1024;

/** Bytes `start` up to `end` of a file; never fewer unless the file ends first. */
export type ReadBytes = (start: number, end: number) => Promise<Uint8Array>;

export interface WavLayout {
  channels: number;
  sampleRate: number;
  /** Bytes of one frame: every channel's sample. */
  blockAlign: number;
  /** Whole frames in the data chunk. */
  frames: number;
  /** Byte offset of the first sample in the file. */
  dataOffset: number;
  /** The format chunk as it stands in the file, its 8-byte chunk header included, kept for every piece. */
  formatChunk: Uint8Array<ArrayBuffer>;
}

const pcm = 1;
const ieeeFloat = 3;
const extensible = 0xfffe;
const bitsByFormat: Record<number, readonly number[]> = { [pcm]: [8, 16, 24, 32], [ieeeFloat]: [32] };
/** The GUID of an extensible format's subformat after its leading 16-bit tag. */
const subformatTail = [0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71];
const maxChannels = 2;

function tag(bytes: Uint8Array, at: number): string {
  return String.fromCharCode(...bytes.subarray(at, at + 4));
}

interface ChunkHeader {
  id: string;
  /** The body's length as the header states it. */
  size: number;
  /** Offsets in the bytes walked: the chunk's header, its body, and the next chunk, past the pad byte of an odd-sized body. */
  at: number;
  bodyAt: number;
  next: number;
}

/** The chunk headers that lie whole in `bytes`, the first at `at`, each following the one before. */
function* chunkHeaders(bytes: Uint8Array, at: number): Generator<ChunkHeader> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  while (at + 8 <= bytes.length) {
    const size = view.getUint32(at + 4, true);
    const chunk = { id: tag(bytes, at), size, at, bodyAt: at + 8, next: at + 8 + size + (size % 2) };
    yield chunk;
    at = chunk.next;
  }
}

/** The format tag the chunk's body describes, an extensible format's subformat in its place; null for any other extensible format. */
function sampleFormat(body: DataView): number | null {
  const format = body.getUint16(0, true);
  if (format !== extensible) return format;
  if (body.byteLength < 40 || body.getUint16(16, true) < 22) return null;
  // The valid bits must fill the container, or a decoder may shift the samples.
  if (body.getUint16(18, true) !== body.getUint16(14, true)) return null;
  for (let i = 0; i < subformatTail.length; i++) if (body.getUint8(26 + i) !== subformatTail[i]) return null;
  return body.getUint16(24, true);
}

/**
 * The layout of a WAV file of `fileSize` bytes, or null unless it is
 * RIFF/WAVE holding mono or stereo PCM (8, 16, 24, 32 bits) or 32-bit IEEE
 * float, directly or as an extensible format, with a data chunk of whole
 * frames that ends inside the RIFF chunk, which ends inside the file, and no
 * other data chunk after it.
 */
export async function readWavLayout(fileSize: number, read: ReadBytes): Promise<WavLayout | null> {
  const layout = parseWavLayout(await read(0, Math.min(fileSize, headerProbeBytes)), fileSize);
  return layout && !(await dataChunkFollows(layout, fileSize, read)) ? layout : null;
}

/** The layout as far as the front of the file, `head`, shows it. */
function parseWavLayout(head: Uint8Array, fileSize: number): WavLayout | null {
  if (head.length < 12 || tag(head, 0) !== 'RIFF' || tag(head, 8) !== 'WAVE') return null;
  const riffEnd = 8 + new DataView(head.buffer, head.byteOffset, 8).getUint32(4, true);
  if (riffEnd > fileSize) return null;
  let format: { chunk: Uint8Array; channels: number; sampleRate: number; blockAlign: number } | null = null;
  for (const { id, size, at, bodyAt } of chunkHeaders(head, 12)) {
    if (id === 'fmt ') {
      if (format || size < 16 || bodyAt + size > head.length) return null;
      const body = new DataView(head.buffer, head.byteOffset + bodyAt, size);
      const kind = sampleFormat(body);
      const channels = body.getUint16(2, true);
      const sampleRate = body.getUint32(4, true);
      const byteRate = body.getUint32(8, true);
      const blockAlign = body.getUint16(12, true);
      const bits = body.getUint16(14, true);
      if (kind === null || !bitsByFormat[kind]?.includes(bits)) return null;
      if (channels < 1 || channels > maxChannels || sampleRate === 0) return null;
      if (blockAlign !== (channels * bits) / 8 || byteRate !== sampleRate * blockAlign) return null;
      format = { chunk: head.subarray(at, bodyAt + size), channels, sampleRate, blockAlign };
    } else if (id === 'data') {
      if (!format || size === 0 || size % format.blockAlign !== 0 || bodyAt + size > riffEnd) return null;
      return {
        channels: format.channels,
        sampleRate: format.sampleRate,
        blockAlign: format.blockAlign,
        frames: size / format.blockAlign,
        dataOffset: bodyAt,
        formatChunk: new Uint8Array(format.chunk),
      };
    }
  }
  return null;
}

/**
 * Whether a chunk named data begins anywhere in the chain of chunks behind
 * the layout's data, up to the end of the file (the RIFF size bounds none of
 * the engines' search). The engines decode the last data chunk of a file, so
 * such a file must be decoded whole; anything else back there (other chunks,
 * pad bytes, a few stray bytes) is none of the samples.
 */
async function dataChunkFollows(layout: WavLayout, fileSize: number, read: ReadBytes): Promise<boolean> {
  const dataBytes = layout.frames * layout.blockAlign;
  let at = layout.dataOffset + dataBytes + (dataBytes % 2);
  while (at + 8 <= fileSize) {
    const bytes = await read(at, Math.min(fileSize, at + headerProbeBytes));
    let walked = 0;
    for (const chunk of chunkHeaders(bytes, 0)) {
      if (chunk.id === 'data') return true;
      walked = chunk.next;
    }
    // A reader that gave less than a chunk header would hold the walk still.
    if (walked === 0) return false;
    at += walked;
  }
  return false;
}

/** The header of a WAV file holding `frames` frames of the layout: RIFF, the file's own format chunk, data. */
export function pieceHeader(layout: WavLayout, frames: number): Uint8Array<ArrayBuffer> {
  const dataBytes = frames * layout.blockAlign;
  const format = layout.formatChunk;
  // The format chunk's pad byte, when its size is odd, stays out of the copy and goes back in here.
  const formatBytes = format.length + (format.length % 2);
  const header = new Uint8Array(12 + formatBytes + 8);
  const view = new DataView(header.buffer);
  const write = (at: number, text: string) => {
    for (let i = 0; i < 4; i++) header[at + i] = text.charCodeAt(i);
  };
  write(0, 'RIFF');
  view.setUint32(4, 4 + formatBytes + 8 + dataBytes, true);
  write(8, 'WAVE');
  header.set(format, 12);
  write(12 + formatBytes, 'data');
  view.setUint32(12 + formatBytes + 4, dataBytes, true);
  return header;
}

/** Runs of at most `pieceFrames` frames covering `frames` frames, in order: [first frame, frame count]. */
export function pieceRuns(frames: number, pieceFrames: number): [number, number][] {
  const runs: [number, number][] = [];
  for (let first = 0; first < frames; first += pieceFrames) runs.push([first, Math.min(pieceFrames, frames - first)]);
  return runs;
}
