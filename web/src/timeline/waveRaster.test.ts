import { describe, expect, it } from 'vitest';
import { gradientRows, rasterWave, rgbOf, type Pixels } from './waveRaster';

const teal = [0x6b, 0xcc, 0xd5] as const;

function pixels(width: number, height: number): Pixels {
  return { width, height, data: new Uint8ClampedArray(width * height * 4).fill(7) };
}

const peaks = (pairs: [min: number, max: number][]) => ({
  min: Float32Array.from(pairs, ([lo]) => lo),
  max: Float32Array.from(pairs, ([, hi]) => hi),
});

/** The alpha of every row of column x. */
const alphas = (out: Pixels, x: number) =>
  Array.from({ length: out.height }, (_, y) => out.data[(y * out.width + x) * 4 + 3]);

const rgba = (out: Pixels, x: number, y: number) => [...out.data.subarray((y * out.width + x) * 4, (y * out.width + x) * 4 + 4)];

describe('gradientRows', () => {
  it('takes the gradient white, colour, #e9fbff, colour, white at each row centre', () => {
    // Five rows: the centres lie at 0.1, 0.3, 0.5, 0.7 and 0.9 of the height.
    const rows = gradientRows(5, teal).map((rgb) => rgb.map((v) => Math.round(v * 100) / 100));
    const part = (from: number, to: number, f: number) => Math.round((from + (to - from) * f) * 100) / 100;
    const third = (from: number, to: number) => part(from, to, 1 / 3);
    expect(rows).toEqual([
      [third(255, 0x6b), third(255, 0xcc), third(255, 0xd5)],
      [...teal],
      [0xe9, 0xfb, 0xff],
      [...teal],
      [part(0x6b, 255, 2 / 3), part(0xcc, 255, 2 / 3), part(0xd5, 255, 2 / 3)],
    ]);
  });
});

describe('rasterWave', () => {
  it('covers the bar ends by the share of the row they reach, and clears everything else', () => {
    // h = 20, mid 10, scale 5: max 0.56 → top 7.2 (row 7 covered 0.8); min -0.52 → bottom 12.6 (row 12 covered 0.6).
    const out = pixels(3, 20);
    rasterWave(out, peaks([[-0.52, 0.56], [0, 0]]), teal, 10, 5, 30, 1);
    const full = 235; // 0.92 of 255
    expect(alphas(out, 0)).toEqual([0, 0, 0, 0, 0, 0, 0, 188, full, full, full, full, 141, 0, 0, 0, 0, 0, 0, 0]);
    // Silence is a bar 1 px high at the centre.
    expect(alphas(out, 1).map((a, y) => (a ? y : -1)).filter((y) => y >= 0)).toEqual([10]);
    // Columns past the peaks stay blank.
    expect(alphas(out, 2).every((a) => a === 0)).toBe(true);
    // The colour is the row's gradient colour at every coverage.
    const rows = gradientRows(20, teal);
    for (const y of [7, 9, 12]) expect(rgba(out, 0, y).slice(0, 3)).toEqual(rows[y].map(Math.round));
  });

  it('cuts samples beyond full scale at the edges', () => {
    const out = pixels(1, 10);
    rasterWave(out, peaks([[-1.5, 1.5]]), teal, 5, 4.6, 20, 1);
    expect(alphas(out, 0)).toEqual(Array(10).fill(235));
  });

  it.each([
    ['over a full bar', [[-1, 1]] as [number, number][], [0.35 + 0.65 * (235 / 255)]],
    ['over nothing', [[0.5, 0.5]] as [number, number][], [0.35]],
  ])('lays the centre line at 0.35 white %s', (_name, pairs, [alpha]) => {
    const out = pixels(1, 10);
    rasterWave(out, peaks(pairs), teal, 5, 4.6, 5, 1);
    const under = pairs[0][1] === 1 ? 235 / 255 : 0;
    const mixed = gradientRows(10, teal)[5].map((c) => Math.round((255 * 0.35 + c * under * 0.65) / alpha));
    expect(rgba(out, 0, 5)).toEqual([...mixed, Math.round(255 * alpha)]);
  });

  it('draws the centre line as many rows high as asked, across the columns only', () => {
    const out = pixels(4, 12);
    rasterWave(out, peaks([[0, 0], [0, 0]]), teal, 6, 5, 6, 2);
    expect(alphas(out, 1).map((a, y) => (a ? y : -1)).filter((y) => y >= 0)).toEqual([6, 7]);
    expect(alphas(out, 2).some(Boolean)).toBe(false);
  });
});

describe('rgbOf', () => {
  it.each([
    ['#6bccd5', [0x6b, 0xcc, 0xd5]],
    ['#FFFFFF', [255, 255, 255]],
    ['rgb(1, 2, 3)', [1, 2, 3]],
  ])('reads %s', (colour, rgb) => {
    expect(rgbOf(colour)).toEqual(rgb);
  });
});
