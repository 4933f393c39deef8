import { describe, expect, it } from 'vitest';
import { makeTrack } from './fixtures';
import { findClip, findTrack } from './lookup';
import type { Track } from './types';
import { moveItem, removeTrack, shiftTrack, swapTrackItems, trackHasClips } from './trackList';

const letters = ['a', 'b', 'c'];
const threeTracks = () => [makeTrack({ id: 1 }), makeTrack({ id: 2 }, [{ id: 21 }]), makeTrack({ id: 3 })];
const order = (tracks: { id: number }[]) => tracks.map((t) => t.id);

describe('moveItem', () => {
  it.each([
    [0, 5, ['b', 'c', 'a']],
    [0, 2, ['b', 'c', 'a']],
    [0, 1, ['b', 'a', 'c']],
    [2, 0, ['c', 'a', 'b']],
    [2, -4, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
    [1, Infinity, ['a', 'c', 'b']],
    [3, 0, ['a', 'b', 'c']],
    [-1, 0, ['a', 'b', 'c']],
    [0.5, 0, ['a', 'b', 'c']],
    [0, NaN, ['a', 'b', 'c']],
  ])('from %s to %s gives %j', (from, to, want) => {
    const result = moveItem(letters, from, to);
    expect(result).toEqual(want);
    expect(result).not.toBe(letters);
    expect(letters).toEqual(['a', 'b', 'c']);
  });
});

describe('track list operations', () => {
  it.each([
    ['shift the first up', (t: Track[]) => shiftTrack(t, 1, -1), [1, 2, 3]],
    ['shift the last down', (t: Track[]) => shiftTrack(t, 3, 1), [1, 2, 3]],
    ['shift the first down', (t: Track[]) => shiftTrack(t, 1, 1), [2, 1, 3]],
    ['shift the last up', (t: Track[]) => shiftTrack(t, 3, -1), [1, 3, 2]],
    ['shift an unknown id', (t: Track[]) => shiftTrack(t, 9, 1), [1, 2, 3]],
    ['swap the ends', (t: Track[]) => swapTrackItems(t, 3, 1), [3, 2, 1]],
    ['swap with an unknown id', (t: Track[]) => swapTrackItems(t, 1, 9), [1, 2, 3]],
    ['swap a track with itself', (t: Track[]) => swapTrackItems(t, 2, 2), [1, 2, 3]],
    ['remove the middle', (t: Track[]) => removeTrack(t, 2), [1, 3]],
    ['remove an unknown id', (t: Track[]) => removeTrack(t, 9), [1, 2, 3]],
  ])('%s', (_, op, want) => {
    const tracks = threeTracks();
    const result = op(tracks);
    expect(order(result)).toEqual(want);
    expect(result).not.toBe(tracks);
    expect(order(tracks)).toEqual([1, 2, 3]);
    expect(result.every((t) => tracks.includes(t))).toBe(true);
  });

  it('trackHasClips needs a track with a clip', () => {
    const [empty, full] = threeTracks();
    expect([trackHasClips(full), trackHasClips(empty), trackHasClips(null), trackHasClips(undefined)]).toEqual([true, false, false, false]);
  });
});

describe('lookups', () => {
  it('find a track and, only in it, a clip; missing ones are null', () => {
    const tracks = threeTracks();
    expect(findTrack(tracks, 2)).toBe(tracks[1]);
    expect(findTrack(tracks, 9)).toBeNull();
    expect(findClip(tracks, 2, 21)).toEqual({ track: tracks[1], clip: tracks[1].clips[0] });
    expect(findClip(tracks, 1, 21)).toEqual({ track: tracks[0], clip: null });
    expect(findClip(tracks, 9, 21)).toEqual({ track: null, clip: null });
  });
});
