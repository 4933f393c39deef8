// Painting waveform tiles of one hour of stereo 44.1 kHz audio, rasterising
// included (one pixel is read back), always onto a fresh canvas as after a
// render. One tile at the smallest and the largest zoom (and an 8 kHz source
// at the largest, which reads samples directly), against the naive drawing
// of the same peak columns, one rectangle per column. Then the painting pass
// after a render of a 60-minute session at 240 px/s, against as many single
// tiles as it painted: the pass should cost only the tiles in its window.
import { clipHeightPx, maxZoom, minZoom } from '../../web/src/constants';
import { state } from '../../web/src/editor/state';
import type { Clip, Track } from '../../web/src/model/types';
import { drawWaveTile, paintVisibleTiles } from '../../web/src/timeline/paint';
import { channelData, computePeaks, peakBuckets } from '../../web/src/timeline/peaks';
import { render } from '../../web/src/timeline/render';
import { maxTilePx, type Tile } from '../../web/src/timeline/tiles';
import { finish, fmt, longAudio, mountEditor, paintedTiles, timeRounds, unpaintTiles, type Row } from '../bench-util';

const colour = '#6bccd5';

/** The reference drawing: the gradient and bars of drawWaveTile, one fillRect per column. */
function drawRectPerColumn(canvas: HTMLCanvasElement, px: number, min: Float32Array, max: Float32Array): void {
  const h = Math.round(canvas.clientHeight);
  canvas.width = px;
  canvas.height = h;
  const ctx = canvas.getContext('2d')!;
  ctx.clearRect(0, 0, px, h);
  const gradient = ctx.createLinearGradient(0, 0, 0, h);
  for (const [at, stop] of [[0, '#ffffff'], [0.3, colour], [0.5, '#e9fbff'], [0.7, colour], [1, '#ffffff']] as const) gradient.addColorStop(at, stop);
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

const tracksEl = mountEditor();
const slot = document.createElement('div');
slot.style.cssText = `position:absolute;left:0;top:0;width:${maxTilePx}px;height:${clipHeightPx}px`;
document.body.append(slot);
let canvas = document.createElement('canvas');

/** A fresh canvas in the slot, laid out like a tile: no pixels yet. */
function freshCanvas(): void {
  canvas.remove();
  canvas = document.createElement('canvas');
  canvas.className = 'tile';
  slot.append(canvas);
}
const readBack = () => canvas.getContext('2d')!.getImageData(0, 0, 1, 1);

const lines: string[] = [];
const rows: Row[] = [];
const hour = longAudio(3600, 44100);
const cases: [string, AudioBuffer, number][] = [
  [`44.1 kHz at ${minZoom} px/s, the smallest zoom`, hour, minZoom],
  [`44.1 kHz at ${maxZoom} px/s, the largest zoom`, hour, maxZoom],
  [`8 kHz at ${maxZoom} px/s (33 frames a column, read directly)`, longAudio(3600, 8000), maxZoom],
];
let largestTileMs = 0;
for (const [name, audio, zoom] of cases) {
  const channels = channelData(audio);
  peakBuckets(channels);
  const clip: Clip = { id: 1, name: 'hour', buffer: audio, start: 0, offset: 0, duration: 3600, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false };
  const clipWidth = 3600 * zoom;
  // A whole tile from the middle of the clip; at the smallest zoom the clip is one narrow tile.
  const x = clipWidth > 2 * maxTilePx ? maxTilePx * Math.floor(clipWidth / (2 * maxTilePx)) : 0;
  const w = Math.min(maxTilePx, clipWidth - x);
  const tile: Tile = { x, w, px: Math.max(1, Math.round(w)) };
  const columns = Math.round(clipWidth);
  const peaks = () => computePeaks(channels, audio.sampleRate, 0, 3600, columns, x, x + tile.px);
  const { min, max } = peaks();
  const t = await timeRounds(
    {
      tile: { before: freshCanvas, run: () => (drawWaveTile(canvas, clip, tile, clipWidth, 1, colour), readBack()) },
      reused: () => (drawWaveTile(canvas, clip, tile, clipWidth, 1, colour), readBack()),
      naive: { before: freshCanvas, run: () => (drawRectPerColumn(canvas, tile.px, min, max), readBack()) },
      peaks,
    },
    9,
  );
  if (zoom === maxZoom && audio === hour) largestTileMs = t.tile.bestMs;
  lines.push(
    `${name}: tile ${tile.px} px ${fmt(t.tile.bestMs, 2)} ms (onto a painted canvas ${fmt(t.reused.bestMs, 2)} ms), ` +
      `of which peak columns ${fmt(t.peaks.bestMs, 2)} ms; a rectangle per column ${fmt(t.naive.bestMs, 2)} ms (peaks excluded)`,
  );
  rows.push({
    group: 'Paint',
    figure: `one tile (${tile.px} px) of a one-hour clip, ${name.replace(/ \(.*\)$/, '')}`,
    ours: t.tile.bestMs,
    reference: t.naive.bestMs + t.peaks.bestMs,
    referenceName: 'peak columns + a rectangle per column',
    unit: 'ms',
    goal: '',
  });
}

// A one-hour recording split into twelve 5-minute pieces on each of 8 tracks, laid end to end.
const pieces = 12;
let id = 1;
state.tracks = Array.from({ length: 8 }, (_, t): Track => {
  const trackId = id++;
  return {
    id: trackId,
    name: `Audio ${t + 1}`,
    color: colour,
    mute: false,
    solo: false,
    gain: 1,
    pan: 0,
    clips: Array.from({ length: pieces }, (_, p): Clip => ({
      id: id++,
      name: `Piece ${p + 1}`,
      buffer: hour,
      start: p * 300,
      offset: p * 300,
      duration: 300,
      gain: 1,
      fadeIn: 0,
      fadeOut: 0,
      reverse: false,
    })),
  };
});
state.zoom = maxZoom;
render();
// The middle of the session, away from clip edges' short tiles.
tracksEl.scrollLeft = 1800 * maxZoom + 1000;
const tiles = () => [...tracksEl.querySelectorAll<HTMLCanvasElement>('canvas.tile')];
const pass = await timeRounds(
  {
    // Reading a pixel back from each painted tile includes its rasterising, as for the single tile.
    paint: {
      before: () => (render(), unpaintTiles(tracksEl)),
      run: () => (paintVisibleTiles(), paintedTiles(tracksEl).forEach((c) => c.getContext('2d')!.getImageData(0, 0, 1, 1))),
    },
    render,
  },
  7,
);
const paintedCount = paintedTiles(tracksEl).length;
lines.push(
  `60-minute session, 8 tracks × ${pieces} clips at ${maxZoom} px/s, view at 30:00: ${paintedCount} of ${tiles().length} tiles painted; ` +
    `painting pass ${fmt(pass.paint.bestMs, 2)} ms, the whole render with it ${fmt(pass.render.bestMs, 2)} ms`,
);
rows.push({
  group: 'Paint',
  figure: `paintVisibleTiles after render, 60-min session at ${maxZoom} px/s (${paintedCount} of ${tiles().length} tiles painted)`,
  ours: pass.paint.bestMs,
  reference: paintedCount * largestTileMs,
  referenceName: `${paintedCount} × one tile at ${maxZoom} px/s`,
  unit: 'ms',
  goal: 'only the tiles in the window',
});
finish(lines, rows);
