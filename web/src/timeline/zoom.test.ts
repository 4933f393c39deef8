import { describe, expect, it } from 'vitest';
import { clampZoom, fitZoom, formatZoom, sliderToZoom, zoomToSlider } from './zoom';

describe('clampZoom', () => {
  it.each<[unknown, number]>([
    [80, 80],
    [1000, 240],
    [0, 0.02],
    [-5, 0.02],
    ['100', 80],
    [Infinity, 80],
    [-Infinity, 80],
    [NaN, 80],
    [undefined, 80],
    [null, 80],
  ])('%s gives %s', (value, zoom) => {
    expect(clampZoom(value)).toBe(zoom);
  });
});

describe('zoom slider', () => {
  it.each([
    [80, 883],
    [0.02, 0],
    [240, 1000],
    [1e9, 1000],
    [NaN, 883],
  ])('zoom %s sits at position %s', (zoom, position) => {
    expect(zoomToSlider(zoom)).toBe(position);
  });

  it.each([
    [0, 0.02],
    [1000, 240],
    ['1000', 240],
    [-20, 0.02],
    [5000, 240],
    ['abc', 80],
    [NaN, 80],
  ])('position %s gives zoom %s', (position, zoom) => {
    expect(sliderToZoom(position)).toBeCloseTo(zoom, 10);
  });

  it('position 500 is the geometric middle, about 2.19 px/s', () => {
    expect(sliderToZoom(500)).toBeCloseTo(0.02 * Math.sqrt(12000), 10);
    expect(sliderToZoom(500)).toBeCloseTo(2.19, 2);
  });

  it('every whole position maps back to itself', () => {
    for (let p = 0; p <= 1000; p++) expect(zoomToSlider(sliderToZoom(p))).toBe(p);
  });

  it('the default moves to the nearest slider value once the slider is touched', () => {
    expect(sliderToZoom(zoomToSlider(80))).toBeCloseTo(79.974, 3);
  });
});

describe('fitZoom', () => {
  it.each([
    [30, 785, 761 / 30],
    [30, 10, 1 / 30],
    [1e7, 1000, 0.02],
    [0.1, 1000, 240],
    [0, 1000, 80],
    [30, 0, 80],
    [-1, 1000, 80],
    [NaN, 1000, 80],
  ])('%s s over %s px gives %s px/s', (duration, width, zoom) => {
    expect(fitZoom(duration, width)).toBeCloseTo(zoom, 10);
  });
});

describe('formatZoom', () => {
  it.each([
    [80, '80 px/s'],
    [240, '240 px/s'],
    [80 / 1.5, '53 px/s'],
    [10, '10 px/s'],
    [12.5, '13 px/s'],
    [9.99, '10.0 px/s'],
    [5.5, '5.5 px/s'],
    [1, '1.0 px/s'],
    [0.999, '1.00 px/s'],
    [0.5, '0.50 px/s'],
    [0.02, '0.02 px/s'],
    [761 / 30, '25 px/s'],
  ])('%s shows as %s', (zoom, text) => {
    expect(formatZoom(zoom)).toBe(text);
  });
});
