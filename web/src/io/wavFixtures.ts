// Small WAV files of any plain sample format, with extra chunks and header
// fields that may lie, for the tests of WAV layouts and of piecewise decoding.
// The samples sweep the whole range, extremes included, so that any
// difference in how a sample is converted shows.

export interface WavSpec {
  format: 'pcm' | 'float';
  bits: 8 | 16 | 24 | 32 | 64;
  channels: number;
  sampleRate: number;
  frames: number;
  /** Written as WAVE_FORMAT_EXTENSIBLE with the format as its subformat. */
  extensible?: boolean;
  /** Chunks between the format and the data chunk, and after the data chunk: id and body length. */
  before?: [string, number][];
  after?: [string, number][];
  /** Bytes after the RIFF chunk, in no chunk at all. */
  trailing?: number;
  /** Header fields stating other values than the truth. */
  riffSize?: number;
  dataSize?: number;
  byteRate?: number;
}

/** Sample n of channel c, in -1..1 with both ends reached. */
function sampleValue(n: number, c: number): number {
  if (n % 97 === 0) return c % 2 ? 1 : -1;
  return Math.sin(n * 0.0123 + c) * (0.25 + 0.75 * ((n * 7919) % 1000) / 1000);
}

function writeSample(view: DataView, at: number, spec: WavSpec, value: number): void {
  if (spec.format === 'float') {
    if (spec.bits === 64) view.setFloat64(at, value, true);
    else view.setFloat32(at, value, true);
    return;
  }
  const full = 2 ** (spec.bits - 1);
  const int = Math.max(-full, Math.min(full - 1, Math.round(value * full)));
  if (spec.bits === 8) view.setUint8(at, int + 128);
  else if (spec.bits === 16) view.setInt16(at, int, true);
  else if (spec.bits === 32) view.setInt32(at, int, true);
  else {
    view.setUint8(at, int & 0xff);
    view.setInt16(at + 1, int >> 8, true);
  }
}

function chunk(id: string, body: Uint8Array, statedSize = body.length): Uint8Array {
  const out = new Uint8Array(8 + body.length + (body.length % 2));
  const view = new DataView(out.buffer);
  for (let i = 0; i < 4; i++) out[i] = id.charCodeAt(i);
  view.setUint32(4, statedSize, true);
  out.set(body, 8);
  return out;
}

function formatBody(spec: WavSpec): Uint8Array {
  const blockAlign = (spec.channels * spec.bits) / 8;
  const tag = spec.format === 'pcm' ? 1 : 3;
  const body = new Uint8Array(spec.extensible ? 40 : 16);
  const view = new DataView(body.buffer);
  view.setUint16(0, spec.extensible ? 0xfffe : tag, true);
  view.setUint16(2, spec.channels, true);
  view.setUint32(4, spec.sampleRate, true);
  view.setUint32(8, spec.byteRate ?? spec.sampleRate * blockAlign, true);
  view.setUint16(12, blockAlign, true);
  view.setUint16(14, spec.bits, true);
  if (spec.extensible) {
    view.setUint16(16, 22, true);
    view.setUint16(18, spec.bits, true);
    view.setUint32(20, spec.channels === 1 ? 0x4 : 0x3, true);
    body.set([tag, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71], 24);
  }
  return body;
}

/** The bytes of the WAV file the spec describes. */
export function wavFile(spec: WavSpec): Uint8Array<ArrayBuffer> {
  const bytesPerSample = spec.bits / 8;
  const data = new Uint8Array(spec.frames * spec.channels * bytesPerSample);
  const view = new DataView(data.buffer);
  for (let n = 0; n < spec.frames; n++) {
    for (let c = 0; c < spec.channels; c++) writeSample(view, (n * spec.channels + c) * bytesPerSample, spec, sampleValue(n, c));
  }
  const filler = ([id, length]: [string, number]) => chunk(id, new Uint8Array(length).fill(0x41));
  const chunks = [
    chunk('fmt ', formatBody(spec)),
    ...(spec.before ?? []).map(filler),
    chunk('data', data, spec.dataSize),
    ...(spec.after ?? []).map(filler),
  ];
  const bodyLength = chunks.reduce((sum, c) => sum + c.length, 4);
  const out = new Uint8Array(8 + bodyLength + (spec.trailing ?? 0)).fill(0x41, 8 + bodyLength);
  const outView = new DataView(out.buffer);
  out.set([0x52, 0x49, 0x46, 0x46], 0);
  outView.setUint32(4, spec.riffSize ?? bodyLength, true);
  out.set([0x57, 0x41, 0x56, 0x45], 8);
  let at = 12;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}
