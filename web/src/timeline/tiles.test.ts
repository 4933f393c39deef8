import { describe, expect, it } from 'vitest';
import { tileLayout } from './tiles';

const tiles = (...specs: [number, number, number][]) => specs.map(([x, w, px]) => ({ x, w, px }));

describe('tileLayout', () => {
  it.each([
    ['5000 px at ratio 2', 5000, 2, tiles([0, 2048, 4096], [2048, 2048, 4096], [4096, 904, 1808])],
    ['10000 px at ratio 1', 10000, 1, tiles([0, 4096, 4096], [4096, 4096, 4096], [8192, 1808, 1808])],
    ['100.5 px at ratio 1', 100.5, 1, tiles([0, 100.5, 101])],
    ['5000 px at ratio 0.5', 5000, 0.5, tiles([0, 4096, 2048], [4096, 904, 452])],
    ['0.2 px (a 10 s clip at 0.02 px/s)', 0.2, 1, tiles([0, 1, 1])],
    ['0 px', 0, 2, tiles([0, 1, 2])],
    ['3000 px at ratio 3', 3000, 3, tiles([0, 1365, 4095], [1365, 1365, 4095], [2730, 270, 810])],
    ['3000 px at ratio 1.5', 3000, 1.5, tiles([0, 2730, 4095], [2730, 270, 405])],
    ['an unusable ratio counts as 1', 5000, NaN, tiles([0, 4096, 4096], [4096, 904, 904])],
    ['an infinite width gets one minimal tile', Infinity, 1, tiles([0, 1, 1])],
  ])('%s', (_name, width, ratio, expected) => {
    expect(tileLayout(width, ratio)).toEqual(expected);
  });

  it('a 10-minute clip at 240 px/s and ratio 2 takes 70 full tiles and one of 640 px', () => {
    const layout = tileLayout(600 * 240, 2);
    expect(layout).toHaveLength(71);
    expect(layout.slice(0, 70).every((t) => t.w === 2048 && t.px === 4096)).toBe(true);
    expect(layout[70]).toEqual({ x: 70 * 2048, w: 640, px: 1280 });
  });

  it('never makes a canvas wider than the largest tile', () => {
    for (const ratio of [1, 1.25, 1.5, 2, 2.5, 3, 4]) {
      const layout = tileLayout(123456.7, ratio);
      expect(Math.max(...layout.map((t) => t.px))).toBeLessThanOrEqual(4096);
      expect(layout.reduce((sum, t) => sum + t.w, 0)).toBeCloseTo(123456.7, 6);
    }
  });
});
