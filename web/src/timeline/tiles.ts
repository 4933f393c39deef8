// Waveform tiles: each clip carries a row of empty canvases of bounded size,
// which the painting pass fills only near the view. This module lays them out
// and writes their markup; positions are CSS px from the clip's left edge.
import type { Clip, Track } from '../model/types';

/** Widest tile canvas, device px. */
export const maxTilePx = 4096;

export interface Tile {
  /** Left edge within the clip, CSS px. */
  x: number;
  /** Width, CSS px; the last tile takes the unrounded remainder. */
  w: number;
  /** Canvas width, device px. */
  px: number;
}

/** Tiles covering a clip of the given CSS width, left to right; at least one, 1 px wide. */
export function tileLayout(widthPx: number, ratio = 1, largestPx = maxTilePx): Tile[] {
  // A non-finite width would never end the loop; such a clip gets the one minimal tile.
  const total = Number.isFinite(widthPx) ? Math.max(1, widthPx) : 1;
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const step = Math.max(1, Math.floor(largestPx / Math.max(1, r)));
  const tiles: Tile[] = [];
  for (let x = 0; x < total; x += step) {
    const w = Math.min(step, total - x);
    tiles.push({ x, w, px: Math.max(1, Math.round(w * r)) });
  }
  return tiles;
}

/** The clip's unpainted tile canvases; `data-lx` is the tile's left edge in lane coordinates. */
export function tileCanvasesHtml(track: Track, clip: Clip, zoom: number, ratio: number): string {
  const left = clip.start * zoom;
  let html = '';
  for (const { x, w, px } of tileLayout(clip.duration * zoom, ratio)) {
    html +=
      `<canvas class="tile" data-track="${track.id}" data-clip="${clip.id}" data-x="${x}" ` +
      `data-lx="${left + x}" data-w="${w}" data-px="${px}" style="left:${x}px;width:${w}px"></canvas>`;
  }
  return html;
}
