import { describe, expect, it } from 'vitest';
import { nextId } from './ids';
import { clipEnd, roundTime } from './time';

describe('roundTime', () => {
  it.each([
    [1.0000004, 1],
    [1.0000005, 1.000001],
    [0.0000025, 0.000003],
    [-0.0000025, -0.000002],
    [2.9999996, 3],
    [0.1 + 0.2, 0.3],
  ])('%s → %s', (t, expected) => {
    expect(roundTime(t)).toBe(expected);
  });

  it('gives 0, not −0, for tiny negatives', () => {
    expect(Object.is(roundTime(-0.0000004), 0)).toBe(true);
  });

  it('keeps non-finite values as they are', () => {
    expect(roundTime(NaN)).toBeNaN();
    expect(roundTime(Infinity)).toBe(Infinity);
  });
});

describe('clipEnd', () => {
  it('rounds start + duration to the microsecond', () => {
    expect(clipEnd({ start: 0.1, duration: 0.2 })).toBe(0.3);
    expect(clipEnd({ start: 40, duration: 55.5 })).toBe(95.5);
  });
});

describe('nextId', () => {
  it('hands out rising ids, one at a time', () => {
    const a = nextId();
    const b = nextId();
    expect(a).toBeGreaterThanOrEqual(1);
    expect(b).toBe(a + 1);
  });
});
