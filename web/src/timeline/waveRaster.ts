// The pixels of a waveform tile, written straight into an RGBA buffer: one
// bar per device column in the vertical gradient at opacity 0.92, its ends
// anti-aliased by the share of the pixel row they cover, and the centre line
// over it at opacity 0.35. That is what filling the bars and the line on a 2D
// canvas gives; a path of four points per column costs the canvas several
// times more to take in than this whole raster, and the tiles after every
// render are many.
//
// Pixels are unpremultiplied RGBA, as ImageData holds them.

import type { MinMax } from './peaks';

export type Rgb = readonly [number, number, number];

/** ImageData's shape, without the DOM. */
export interface Pixels {
  readonly data: Uint8ClampedArray;
  readonly width: number;
  readonly height: number;
}

export const barOpacity = 0.92;
export const centreLineOpacity = 0.35;

const white: Rgb = [255, 255, 255];
const glint: Rgb = [0xe9, 0xfb, 0xff];

/** Red, green and blue of a colour as a 2D context reports an opaque one (#rrggbb), or as rgb() numbers. */
export function rgbOf(colour: string): Rgb {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (hex) return [parseInt(hex[1], 16), parseInt(hex[2], 16), parseInt(hex[3], 16)];
  const [r = 0, g = 0, b = 0] = (colour.match(/[\d.]+/g) ?? []).map(Number);
  return [r, g, b];
}

/**
 * The bars' colour on each of h device rows: the gradient from the top (0) to
 * the bottom (h) through white, the colour at 0.3, #e9fbff at 0.5, the colour
 * at 0.7 and white, taken at the row's centre.
 */
export function gradientRows(h: number, colour: Rgb): Rgb[] {
  const stops: [number, Rgb][] = [
    [0, white],
    [0.3, colour],
    [0.5, glint],
    [0.7, colour],
    [1, white],
  ];
  const rows: Rgb[] = [];
  for (let y = 0; y < h; y++) {
    const t = (y + 0.5) / h;
    let k = 0;
    while (k < stops.length - 2 && t > stops[k + 1][0]) k++;
    const [t0, from] = stops[k];
    const [t1, to] = stops[k + 1];
    const f = (t - t0) / (t1 - t0);
    rows.push([from[0] + (to[0] - from[0]) * f, from[1] + (to[1] - from[1]) * f, from[2] + (to[2] - from[2]) * f]);
  }
  return rows;
}

// Packs bytes into one pixel word in the platform's own byte order.
const packBytes = new Uint8ClampedArray(4);
const packWord = new Uint32Array(packBytes.buffer);
function pack([r, g, b]: Rgb, alpha: number): number {
  packBytes[0] = r;
  packBytes[1] = g;
  packBytes[2] = b;
  packBytes[3] = alpha;
  return packWord[0];
}

/**
 * Clears the buffer and draws column i of the peaks as a bar from
 * mid − max × scale down to mid − min × scale, at least 1 px high, cut at the
 * buffer's edges; then the centre line across the columns, `lineY` and the
 * `lineRows` below it.
 */
export function rasterWave(
  out: Pixels,
  { min, max }: MinMax,
  colour: Rgb,
  mid: number,
  scale: number,
  lineY: number,
  lineRows: number,
): void {
  const { width, height: h, data } = out;
  const words = new Uint32Array(data.buffer, data.byteOffset, width * h);
  words.fill(0);
  const rows = gradientRows(h, colour);
  const solid = rows.map((rgb) => pack(rgb, 255 * barOpacity));
  const n = Math.min(min.length, width);
  // Column by column, visiting only the rows a bar covers: most of a tile is
  // empty, and testing every pixel against its column's bar cost more than
  // the stride down the rows.
  for (let i = 0; i < n; i++) {
    const top = mid - max[i] * scale;
    const bottom = top + Math.max(1, mid - min[i] * scale - top);
    const end = Math.min(h, Math.ceil(bottom));
    for (let y = Math.max(0, Math.floor(top)), o = y * width + i; y < end; y++, o += width) {
      const cover = Math.min(y + 1, bottom) - Math.max(y, top);
      words[o] = cover >= 1 ? solid[y] : pack(rows[y], 255 * barOpacity * cover);
    }
  }
  const keep = 1 - centreLineOpacity;
  for (let y = Math.max(0, lineY); y < Math.min(h, lineY + lineRows); y++) {
    for (let o = y * width * 4, end = o + n * 4; o < end; o += 4) {
      const under = data[o + 3] / 255;
      const alpha = centreLineOpacity + under * keep;
      for (let c = o; c < o + 3; c++) data[c] = (255 * centreLineOpacity + data[c] * under * keep) / alpha;
      data[o + 3] = 255 * alpha;
    }
  }
}
