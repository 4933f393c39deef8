// Painting one 4096 px tile of a clip cut from one hour of stereo 44.1 kHz
// audio, at zooms that take the bucket path and the direct path, rasterising
// included (one pixel is read back). Beside it, the reference: the same peak
// columns drawn as one rectangle per column, and the peak columns alone.
import type { Clip } from '../../web/src/model/types';
import { drawWaveTile } from '../../web/src/timeline/paint';
import { channelData, computePeaks, peakBuckets } from '../../web/src/timeline/peaks';
import { finish, fmt, time } from '../bench-util';

function hourOf(rate: number): AudioBuffer {
  const audio = new AudioBuffer({ length: rate * 3600, sampleRate: rate, numberOfChannels: 2 });
  for (let c = 0; c < 2; c++) {
    const data = audio.getChannelData(c);
    for (let i = 0; i < rate; i++) data[i] = Math.sin(i / (20 + c)) * (0.3 + 0.6 * ((i % 4410) / 4410));
    for (let filled = rate; filled < data.length; filled *= 2) data.copyWithin(filled, 0, Math.min(filled, data.length - filled));
  }
  return audio;
}

/** The reference drawing: the gradient and the bars of drawWaveTile, one fillRect per column. */
function drawRectPerColumn(canvas: HTMLCanvasElement, min: Float32Array, max: Float32Array): void {
  const h = canvas.height;
  const ctx = canvas.getContext('2d')!;
  ctx.clearRect(0, 0, canvas.width, h);
  const gradient = ctx.createLinearGradient(0, 0, 0, h);
  for (const [at, colour] of [[0, '#ffffff'], [0.3, '#6bccd5'], [0.5, '#e9fbff'], [0.7, '#6bccd5'], [1, '#ffffff']] as const) gradient.addColorStop(at, colour);
  ctx.globalAlpha = 0.92;
  ctx.fillStyle = gradient;
  const mid = h / 2;
  const scale = h * 0.46;
  for (let i = 0; i < min.length; i++) {
    const top = mid - max[i] * scale;
    ctx.fillRect(i, top, 1, Math.max(1, mid - min[i] * scale - top));
  }
  ctx.globalAlpha = 0.35;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, Math.round(mid), min.length, 1);
}

document.body.innerHTML = '<canvas style="position:absolute;height:90px"></canvas>';
const canvas = document.querySelector('canvas')!;
const readBack = () => canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
const lines: string[] = [];
const cases: [string, number, number][] = [
  ['44.1 kHz at 240 px/s (183.75 frames a column, buckets)', 44100, 240],
  ['44.1 kHz at 1 px/s (44100 frames a column, buckets)', 44100, 1],
  ['8 kHz at 240 px/s (33.3 frames a column, direct)', 8000, 240],
];
for (const [name, rate, zoom] of cases) {
  const audio = hourOf(rate);
  const channels = channelData(audio);
  peakBuckets(channels);
  const clip: Clip = { id: 1, name: 'hour', buffer: audio, start: 0, offset: 0, duration: 3600, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false };
  const clipWidth = 3600 * zoom;
  // A tile from the middle of the clip (at 1 px/s the clip is 3600 px, one tile).
  const x = clipWidth > 8192 ? 4096 * Math.floor(clipWidth / 8192) : 0;
  const tile = { x, w: Math.min(4096, clipWidth - x), px: Math.min(4096, Math.round(clipWidth - x)) };
  const peaks = () => computePeaks(channels, rate, 0, 3600, Math.round(clipWidth), x, x + tile.px);
  const peaksMs = time(peaks, 9).medianMs;
  const tileMs = time(() => {
    drawWaveTile(canvas, clip, tile, clipWidth, 1, '#6bccd5');
    readBack();
  }, 9).medianMs;
  const { min, max } = peaks();
  const rectMs = time(() => {
    drawRectPerColumn(canvas, min, max);
    readBack();
  }, 9).medianMs;
  lines.push(name);
  lines.push(
    `  tile ${tile.px} px: ${fmt(tileMs, 2)} ms, of which peak columns ${fmt(peaksMs, 2)} ms; ` +
      `reference drawing (a rectangle per column, peaks excluded) ${fmt(rectMs, 2)} ms, ×${fmt((tileMs - peaksMs) / rectMs, 2)} for the drawing`,
  );
}
finish(lines);
