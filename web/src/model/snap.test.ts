import { describe, expect, it } from 'vitest';
import { makeTrack } from './fixtures';
import { gridStep, labelStep, snapStart, snapTargets } from './snap';

describe('snapTargets', () => {
  it('lists 0, the playhead, then every other clip’s start and end in track and stored order', () => {
    const tracks = [
      makeTrack({}, [
        { id: 11, start: 5, duration: 2 },
        { id: 12, start: 1, duration: 0.5 },
      ]),
      makeTrack({}, [
        { id: 21, start: 0.1, duration: 0.2 },
        { id: 22, start: 3, duration: 3 },
      ]),
    ];
    expect(snapTargets(tracks, 22, 4)).toEqual([0, 4, 5, 7, 1, 1.5, 0.1, 0.3]);
  });

  it.each([NaN, Infinity])('leaves out a playhead of %s', (playhead) => {
    const tracks = [makeTrack({}, [{ id: 1, start: 2, duration: 1 }])];
    expect(snapTargets(tracks, 99, playhead)).toEqual([0, 2, 3]);
  });
});

describe('snapStart', () => {
  it.each([
    { name: 'the start onto a target', start: 2.96, duration: 1, targets: [0, 3], grid: 0.2, radius: 0.1, want: { start: 3, snapped: 'edge' } },
    { name: 'the end onto a target', start: 1.95, duration: 1, targets: [0, 3], grid: 0.2, radius: 0.1, want: { start: 2, snapped: 'edge' } },
    { name: 'an edge at exactly the radius', start: 3.25, duration: 1, targets: [3], grid: 0.2, radius: 0.25, want: { start: 3, snapped: 'edge' } },
    { name: 'the nearer of two edges', start: 2.97, duration: 1, targets: [2.9, 3], grid: 0, radius: 0.1, want: { start: 3, snapped: 'edge' } },
    // start 2.5 lies 0.05 from 2.45 (start on it) and its end 0.05 from 3.55 (end on it): the first target wins.
    { name: 'the first of equally near edges', start: 2.5, duration: 1, targets: [3.55, 2.45], grid: 0, radius: 0.1, want: { start: 2.55, snapped: 'edge' } },
    { name: 'start before end on one target', start: 1, duration: 2, targets: [2], grid: 0, radius: 1, want: { start: 2, snapped: 'edge' } },
    { name: 'an edge that would start before 0', start: 0.02, duration: 1, targets: [0.95], grid: 0, radius: 0.1, want: { start: 0, snapped: 'edge' } },
    { name: 'the nearest grid line without an edge', start: 1.31, duration: 1, targets: [0, 10], grid: 0.2, radius: 0.1, want: { start: 1.4, snapped: 'grid' } },
    { name: 'a grid half upward', start: 0.25, duration: 1, targets: [], grid: 0.5, radius: 0.1, want: { start: 0.5, snapped: 'grid' } },
    { name: 'the grid below 0', start: -0.3, duration: 1, targets: [5], grid: 0.2, radius: 0.1, want: { start: 0, snapped: 'grid' } },
    { name: 'no grid: rounded only', start: 1.2345674, duration: 1, targets: [], grid: 0, radius: 0.1, want: { start: 1.234567, snapped: null } },
    { name: 'no grid, below 0', start: -1, duration: 1, targets: [], grid: 0, radius: 0.1, want: { start: 0, snapped: null } },
    { name: 'a NaN radius: no edge', start: 2.96, duration: 1, targets: [3], grid: 0.2, radius: NaN, want: { start: 3, snapped: 'grid' } },
    { name: 'a NaN duration: start edges only', start: 2.96, duration: NaN, targets: [3], grid: 0, radius: 0.1, want: { start: 3, snapped: 'edge' } },
  ])('snaps $name', ({ start, duration, targets, grid, radius, want }) => {
    expect(snapStart(start, duration, targets, grid, radius)).toEqual(want);
  });

  it('returns a non-finite start unsnapped', () => {
    expect(snapStart(NaN, 1, [0], 0.2, 1)).toEqual({ start: NaN, snapped: null });
  });
});

describe('labelStep and gridStep', () => {
  it.each([
    [80, 1, 0.2],
    [70, 1, 0.2],
    [69.9, 2, 0.4],
    [240, 1, 0.2],
    [1, 120, 24],
    [0.02, 3600, 720],
    [0.001, 14400, 2880],
    [NaN, 14400, 2880],
  ])('at %s px/s: labels every %s s, grid %s s', (zoom, label, grid) => {
    expect(labelStep(zoom)).toBe(label);
    expect(gridStep(zoom)).toBe(grid);
  });
});
