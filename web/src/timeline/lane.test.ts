import { describe, expect, it } from 'vitest';
import { keptScrollLeft, laneWidth, rulerLabel, rulerTicks } from './lane';

describe('laneWidth', () => {
  it.each([
    // 30 s at 80 px/s is 2400 px of content
    [30, 80, 1000, 2640],
    [30, 80, 2416, 2416],
    [30, 80, 2415, 2640],
    [30, 80, 2416.9, 2416],
    [30, 80, 0, 2640],
    [30, 761 / 30, 785, 785],
    [10.001, 1, 0, 11 + 240],
    [30, 80, -100, 2640],
  ])('%s s at %s px/s in %s px: %s px', (length, zoom, visible, width) => {
    expect(laneWidth(length, zoom, visible)).toBe(width);
  });

  it('defaults to no visible width', () => {
    expect(laneWidth(30, 80)).toBe(2640);
  });
});

describe('keptScrollLeft', () => {
  it.each([
    ['inside the new content', 700, 210, 2640, 1215, 700],
    ['past the end of shrunken lanes', 5000, 210, 2640, 1215, 1635],
    ['with the narrow header column', 5000, 150, 2640, 1215, 1575],
    ['when the lanes fit the view', 300, 210, 1000, 1215, 0],
  ])('%s', (_case, scrollLeftPx, headerPx, lanePx, clientWidthPx, kept) => {
    expect(keptScrollLeft(scrollLeftPx, headerPx, lanePx, clientWidthPx)).toBe(kept);
  });
});

describe('ruler ticks', () => {
  it('at 80 px/s over 2640 px the labels run from 0:00 to 0:32', () => {
    const ticks = rulerTicks(2640, 80, 1);
    expect(ticks).toHaveLength(33);
    expect(ticks[0]).toEqual({ t: 0, leftPx: 0, text: '0:00' });
    expect(ticks.at(-1)).toEqual({ t: 32, leftPx: 2560, text: '0:32' });
  });

  it('stops before a label would stand on the lane end', () => {
    expect(rulerTicks(160, 80, 1).map((t) => t.text)).toEqual(['0:00', '0:01']);
  });

  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [90, '1:30'],
    [3600, '60:00'],
    [14400, '240:00'],
  ])('%s s reads %s', (t, text) => {
    expect(rulerLabel(t)).toBe(text);
  });
});
