import { describe, expect, it } from 'vitest';
import {
  dropMarker,
  insertionIndex,
  moveStart,
  movedText,
  moveText,
  passedClipThreshold,
  passedHeaderThreshold,
  reorderText,
  snapEdge,
  snapRadius,
  trackMovedText,
  trimmedText,
  trimText,
} from './dragRules';

describe('drag thresholds', () => {
  it.each([
    [0, 0, false],
    [2.9, -2.9, false],
    [3, 0, true],
    [0, -3, true],
    [-3, 2, true],
  ])('a clip moved by (%s, %s) px is dragged: %s', (dx, dy, want) => {
    expect(passedClipThreshold(dx, dy)).toBe(want);
  });

  it.each([
    [4.9, false],
    [5, true],
    [-5, true],
  ])('a header moved %s px vertically is dragged: %s', (dy, want) => {
    expect(passedHeaderThreshold(dy)).toBe(want);
  });

  it('reaches 8 px at every zoom', () => {
    expect(snapRadius(80)).toBe(0.1);
    expect(snapRadius(240) * 240).toBeCloseTo(8, 12);
  });
});

describe('moveStart', () => {
  const snap = { targets: [0, 5, 3, 4.5], grid: 0.2, radius: 0.1 };
  it.each([
    ['the grid, away from every target', 1.23, 1, snap, { start: 1.2, snapped: 'grid' }],
    ['a target at the start edge', 2.93, 1, snap, { start: 3, snapped: 'edge' }],
    ['a target at the end edge', 3.56, 1, snap, { start: 3.5, snapped: 'edge' }],
    ['the grid, never before 0', -0.7, 1, snap, { start: 0, snapped: 'grid' }],
    ['the pointer, free and unrounded', 1.2345678901, 1, null, { start: 1.2345678901, snapped: null }],
    ['0, free', -0.7, 1, null, { start: 0, snapped: null }],
  ])('follows %s', (_, raw, duration, context, want) => {
    expect(moveStart(raw, duration, context)).toEqual(want);
  });
});

describe('snapEdge', () => {
  it.each([
    ['the nearest target within the radius', 2.96, [0, 3.05, 2.9], 0.2, 2.9],
    ['a target exactly at the radius', 3.25, [0, 3], 0.2, 3],
    ['the first of equally near targets', 2, [0, 1.875, 2.125], 0.2, 1.875],
    ['the grid line when no target is near', 1.27, [0, 5], 0.2, 1.2],
    ['the later grid line at a half', 0.25, [5], 0.5, 0.5],
  ])('goes to %s', (_, edge, targets, grid, want) => {
    expect(snapEdge(edge, { targets, grid, radius: 0.25 })).toBeCloseTo(want, 9);
  });
});

describe('header insertion', () => {
  // Three other rows, 124 px high, below a 26 px ruler.
  const middles = [88, 212, 336];
  it.each([
    [0, 0],
    [88, 0],
    [89, 1],
    [211, 1],
    [336, 2],
    [337, 3],
    [900, 3],
  ])('at y %s the index is %s', (y, want) => {
    expect(insertionIndex(middles, y)).toBe(want);
  });

  it.each([
    [0, 2, { row: 0, side: 'drop-before' }],
    [1, 2, { row: 1, side: 'drop-before' }],
    [2, 2, { row: 1, side: 'drop-after' }],
    [0, 0, null],
  ])('index %s among %s others is marked by %j', (ins, count, want) => {
    expect(dropMarker(ins, count)).toEqual(want);
  });
});

describe('status texts', () => {
  it.each([
    [{ start: 1.5, snapped: 'grid' as const }, 'Move “Kick” → Drums at 00:01.5 · snapped to grid  (hold ⌥ to move freely)'],
    [{ start: 65.5, snapped: 'edge' as const }, 'Move “Kick” → Drums at 01:05.5 · snapped to edge  (hold ⌥ to move freely)'],
    [{ start: 0.99, snapped: null }, 'Move “Kick” → Drums at 00:00.9  (hold ⌥ to move freely)'],
  ])('previews a move to %j', (preview, want) => {
    expect(moveText('Kick', 'Drums', preview)).toBe(want);
  });

  it('name an empty track name as empty', () => {
    expect(moveText('Kick', '', { start: 0, snapped: null })).toBe('Move “Kick” →  at 00:00.0  (hold ⌥ to move freely)');
  });

  it.each([
    ['left' as const, 'Trim start · 00:01.0 – 00:04.5 (3.50 s)'],
    ['right' as const, 'Trim end · 00:01.0 – 00:04.5 (3.50 s)'],
  ])('preview a %s trim', (side, want) => {
    expect(trimText(side, { start: 1, duration: 3.5 })).toBe(want);
  });

  it('report the results', () => {
    expect(movedText('Audio 2', 1.234568)).toBe('Moved to Audio 2 at 00:01.2 (1.23 s)');
    expect(trimmedText({ start: 2, duration: 0.05 })).toBe('Trimmed · 00:02.0 – 00:02.0');
    expect(reorderText(2, 3)).toBe('Reorder: drop to place this track at position 3 of 3');
    expect(trackMovedText(0)).toBe('Track moved to position 1');
  });
});
