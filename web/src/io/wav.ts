// The exported mix's file format: stereo 16-bit PCM at 44.1 kHz in one RIFF
// file of exactly 44 + 4n bytes (the header, then n frames, nothing else),
// and the rules that turn a session's end into a frame count. Pure.
import type { Seconds } from '../model/types';

export const exportSampleRate = 44100;
export const exportChannels = 2;
const headerBytes = 44;
const bytesPerFrame = 4;

/** The most frames whose RIFF size (36 + 4n) still fits the 32-bit field. */
export const maxExportFrames = 1_073_741_814;

/**
 * Frames of the export for a session ending at `end`: one second when nothing
 * has length, else the end rounded up to whole frames (in double precision, so
 * 1.1 s gives 48,511), never fewer than one.
 */
export function exportFrames(end: Seconds): number {
  const seconds = end === 0 ? 1 : end;
  return Math.max(1, Math.ceil(seconds * exportSampleRate));
}

/** "6 h 45 min 47.8 s" from a count of tenths of a second. */
function durationText(tenths: number): string {
  const hours = Math.floor(tenths / 36000);
  const minutes = Math.floor((tenths % 36000) / 600);
  const seconds = (tenths % 600) / 10;
  return `${hours} h ${minutes} min ${seconds.toFixed(1)} s`;
}

/**
 * Why a mix of `frames` frames cannot be written, or null when it fits. The
 * size fields must never wrap, so an over-long mix is refused before any
 * rendering. The mix's length rounds up and the limit down, so the two never
 * read the same.
 */
export function exportRefusal(frames: number): string | null {
  if (frames <= maxExportFrames) return null;
  if (!Number.isFinite(frames)) return 'the mix has no finite length';
  const length = durationText(Math.ceil(frames / (exportSampleRate / 10)));
  const limit = durationText(Math.floor(maxExportFrames / (exportSampleRate / 10)));
  return `the mix is ${length} long, but a WAV file holds at most ${limit}; shorten the session to export it`;
}

/**
 * The WAV file of two rendered channels of n frames each. A sample x becomes
 * x × 32767 in double precision, clamped to -32768..32767 and truncated toward
 * zero; NaN writes 0.
 */
export function encodeWav(left: Float32Array, right: Float32Array): Uint8Array<ArrayBuffer> {
  const frames = Math.min(left.length, right.length);
  const dataBytes = frames * bytesPerFrame;
  const buffer = new ArrayBuffer(headerBytes + dataBytes);

  const header = new DataView(buffer, 0, headerBytes);
  const tag = (offset: number, text: string) => {
    for (let i = 0; i < 4; i++) header.setUint8(offset + i, text.charCodeAt(i));
  };
  tag(0, 'RIFF');
  header.setUint32(4, 36 + dataBytes, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  header.setUint32(16, 16, true);
  header.setUint16(20, 1, true);
  header.setUint16(22, exportChannels, true);
  header.setUint32(24, exportSampleRate, true);
  header.setUint32(28, exportSampleRate * bytesPerFrame, true);
  header.setUint16(32, bytesPerFrame, true);
  header.setUint16(34, 16, true);
  tag(36, 'data');
  header.setUint32(40, dataBytes, true);

  // A typed-array view writes in the platform's byte order, which is little
  // endian on every machine the web view runs on; it is many times faster than
  // a DataView call per sample. Storing a double into an Int16Array truncates
  // toward zero and turns NaN into 0, so only the clamp is spelled out.
  const samples = new Int16Array(buffer, headerBytes, frames * exportChannels);
  for (let i = 0, j = 0; i < frames; i++, j += 2) {
    const l = left[i] * 32767;
    const r = right[i] * 32767;
    samples[j] = l > 32767 ? 32767 : l < -32768 ? -32768 : l;
    samples[j + 1] = r > 32767 ? 32767 : r < -32768 ? -32768 : r;
  }
  return new Uint8Array(buffer);
}
