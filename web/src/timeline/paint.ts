// Lazy waveform painting: tiles near the visible lanes get their pixels,
// tiles far from them give their pixels back, so the canvas memory follows
// the view, not the zoom or the session's length. Decisions use the lane
// positions (`data-lx`) written by the last render, also during a drag.
import type { Clip } from '../model/types';
import { headerColumnPx } from '../constants';
import { findClip } from '../editor/session';
import { state } from '../editor/state';
import { byId } from '../editor/status';
import { channelData, computePeaks } from './peaks';
import { maxTilePx, type Tile } from './tiles';
import { rasterWave, rgbOf } from './waveRaster';

/** How far beyond the view tiles are painted, px. */
export const paintMarginPx = 1600;
/** Tile height when the canvas has no laid-out height, CSS px. */
export const fallbackTileHeightPx = 89;
/** A full-scale sample reaches this share of the tile height from the centre line. */
export const waveScale = 0.46;

/** The page's device pixel ratio, 1 when it is missing or unusable. */
export function pixelRatio(): number {
  const r = globalThis.devicePixelRatio;
  return Number.isFinite(r) && r > 0 ? r : 1;
}

/** The stretch of lane coordinates whose tiles hold pixels, for a container's scroll and width. */
export function paintWindow(scrollLeftPx: number, clientWidthPx: number): { lo: number; hi: number } {
  return { lo: scrollLeftPx - headerColumnPx - paintMarginPx, hi: scrollLeftPx + clientWidthPx + paintMarginPx };
}

/**
 * Paints the unpainted tiles near the view and releases the painted ones far
 * from it, for the container's scroll offset and width as laid out now. Every
 * tile is as high as its clip, and every clip as high as the next, so the
 * layout is read once, before the first canvas is sized: reading it after a
 * canvas changed would lay the whole timeline out again per tile.
 */
export function paintVisibleTiles(): void {
  const container = byId('tracks');
  if (!container) return;
  paintTiles(container, container.scrollLeft, container.clientWidth);
}

/**
 * The painting pass for a view whose geometry the caller knows without
 * reading layout: a render passes what it read before writing the new
 * content, so nothing it wrote is laid out before the next frame.
 */
export function paintTiles(container: ParentNode, scrollLeftPx: number, clientWidthPx: number, tileHeightPx?: number): void {
  const { lo, hi } = paintWindow(scrollLeftPx, clientWidthPx);
  let heightPx = tileHeightPx;
  for (const canvas of container.querySelectorAll<HTMLCanvasElement>('canvas.tile')) {
    const l = Number(canvas.dataset.lx);
    const w = Number(canvas.dataset.w);
    if (l + w >= lo && l <= hi) {
      if (canvas.dataset.drawn !== '1') drawTile(canvas, (heightPx ??= canvas.clientHeight));
    } else if (canvas.dataset.drawn === '1') {
      releasePixels(canvas);
      canvas.dataset.drawn = '0';
    }
  }
}

/**
 * Gives back the pixels of every painted tile in the container, for a render
 * that is about to throw its tiles away. Dropped unreleased, they would keep
 * their memory until the collector finds them, beside the fresh tiles painted
 * in their place, and the fresh ones could not reuse it.
 */
export function releaseTiles(container: ParentNode): void {
  for (const canvas of container.querySelectorAll<HTMLCanvasElement>('canvas.tile[data-drawn="1"]')) releasePixels(canvas);
}

function releasePixels(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

let paintPending = false;

/** One painting pass at the next animation frame, however often it is asked for before then. */
export function schedulePaint(): void {
  if (paintPending) return;
  paintPending = true;
  requestAnimationFrame(() => {
    paintPending = false;
    paintVisibleTiles();
  });
}

/**
 * Paints one tile canvas from its data attributes; a tile of a vanished clip
 * stays unpainted. `heightPx` is the canvas's laid-out CSS height, when the
 * caller has read it already.
 */
export function drawTile(canvas: HTMLCanvasElement, heightPx = canvas.clientHeight): void {
  const { track, clip } = findClip(Number(canvas.dataset.track), Number(canvas.dataset.clip));
  if (!track || !clip) return;
  const tile: Tile = { x: Number(canvas.dataset.x), w: Number(canvas.dataset.w), px: Number(canvas.dataset.px) };
  if (drawWaveTile(canvas, clip, tile, clip.duration * state.zoom, pixelRatio(), track.color, heightPx)) {
    canvas.dataset.drawn = '1';
  }
}

/**
 * Sizes the canvas and draws the tile's stretch of the clip's waveform, one
 * bar per device column numbered across the whole clip; false when the canvas
 * has no 2D context (it is then sized but empty). `heightPx` is the canvas's
 * laid-out CSS height.
 */
export function drawWaveTile(
  canvas: HTMLCanvasElement,
  clip: Clip,
  tile: Tile,
  clipWidthPx: number,
  ratio: number,
  colour: string,
  heightPx = canvas.clientHeight,
): boolean {
  const h = Math.max(1, Math.round(heightPx * ratio) || Math.round(fallbackTileHeightPx * ratio));
  canvas.width = tile.px;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) return false;

  const columns = Math.max(1, Math.round(clipWidthPx * ratio));
  const c0 = Math.round(tile.x * ratio);
  const c1 = Math.min(columns, c0 + tile.px);
  const buffer = clip.buffer;
  const peaks = computePeaks(channelData(buffer), buffer ? buffer.sampleRate : 1, clip.offset, clip.duration, columns, c0, c1);

  // The context reads the colour as CSS does and reports it as #rrggbb.
  ctx.fillStyle = colour;
  const pixels = scratchPixels(ctx, h);
  const mid = h / 2;
  rasterWave(pixels, peaks, rgbOf(String(ctx.fillStyle)), mid, h * waveScale, Math.round(mid), Math.max(1, Math.round(ratio / 2)));
  // Every pixel of the canvas is written, so it needs no clearing first.
  ctx.putImageData(pixels, 0, 0, 0, 0, tile.px, h);
  return true;
}

let scratch: ImageData | undefined;

/**
 * One buffer as wide as the widest tile, used for every tile of that height in
 * turn: a fresh one per tile would cost more than drawing it.
 */
function scratchPixels(ctx: CanvasRenderingContext2D, h: number): ImageData {
  if (scratch?.height !== h) scratch = ctx.createImageData(maxTilePx, h);
  return scratch;
}
