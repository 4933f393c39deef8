// Decodes a plain WAV file piece by piece, so that memory holds the decoded
// audio and one piece, never the whole file's bytes beside the engine's own
// copies of it. Each piece is a small WAV file of the original format chunk
// and one run of whole frames, read from the file by slicing, and decoded by
// the same context that would decode the whole file. Only a file at the
// context's rate qualifies: the engine then converts each sample on its own,
// so the pieces join into exactly the whole file's decoding; a resampled file
// would have seams at the joins. A file of one piece or less is one piece too:
// nothing behind its data (a pad byte, stray bytes, other chunks) reaches the
// engine, which may refuse a file over such trailing bytes, so whether a file
// loads does not depend on its length.
import { releaseBuffer } from './release';
import { pieceHeader, pieceRuns, readWavLayout, type WavLayout } from './wavLayout';

/**
 * About 24 s at 44.1 kHz. WebKit's decoder takes several times as long per
 * second of audio for pieces four times this long as for these, and the
 * hour's piece count stays in the low hundreds.
 */
export const defaultPieceFrames = 1 << 20;

/**
 * The file decoded piece by piece on the context, or null when it must be
 * decoded whole: not a plain WAV at the context's rate, or anything in the
 * way failing or coming out other than expected.
 */
export async function decodeWavInPieces(
  ctx: BaseAudioContext,
  file: Blob,
  pieceFrames = defaultPieceFrames,
): Promise<AudioBuffer | null> {
  try {
    return await decodePieces(ctx, file, pieceFrames);
  } catch {
    return null;
  }
}

/**
 * Pieces on their way at once. Each piece waits on hand-offs between the page,
 * the file and the decoder; with two, one is read while the other decodes,
 * which on a busy machine saves more than the second piece's memory costs.
 */
const piecesInFlight = 2;

async function decodePieces(ctx: BaseAudioContext, file: Blob, pieceFrames: number): Promise<AudioBuffer | null> {
  const read = async (start: number, end: number) => new Uint8Array(await file.slice(start, end).arrayBuffer());
  const layout = await readWavLayout(file.size, read);
  if (!layout || layout.sampleRate !== ctx.sampleRate) return null;
  const whole = ctx.createBuffer(layout.channels, layout.frames, layout.sampleRate);
  const runs = pieceRuns(layout.frames, pieceFrames);
  let next = 0;
  let placed = true;
  const takeRuns = async () => {
    while (placed && next < runs.length) {
      const [first, frames] = runs[next++];
      placed = (await placePiece(ctx, file, layout, whole, first, frames)) && placed;
    }
  };
  await Promise.all(Array.from({ length: piecesInFlight }, takeRuns));
  return placed ? whole : null;
}

/** Decodes one run of frames into `whole`; false when it failed or came out other than the run. */
async function placePiece(
  ctx: BaseAudioContext,
  file: Blob,
  layout: WavLayout,
  whole: AudioBuffer,
  first: number,
  frames: number,
): Promise<boolean> {
  const start = layout.dataOffset + first * layout.blockAlign;
  const slice = file.slice(start, start + frames * layout.blockAlign);
  let piece: AudioBuffer;
  try {
    const bytes = await new Blob([pieceHeader(layout, frames), slice]).arrayBuffer();
    try {
      piece = await ctx.decodeAudioData(bytes);
    } finally {
      releaseBuffer(bytes);
    }
  } catch {
    return false;
  }
  const fits = piece.length === frames && piece.numberOfChannels === layout.channels && piece.sampleRate === layout.sampleRate;
  for (let c = 0; c < piece.numberOfChannels; c++) {
    const samples = piece.getChannelData(c);
    if (fits) whole.copyToChannel(samples, c, first);
    // The piece is garbage from here on; waiting for a collection would let an hour's pieces pile up.
    releaseBuffer(samples.buffer);
  }
  return fits;
}
