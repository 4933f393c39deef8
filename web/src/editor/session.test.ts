import { beforeEach, describe, expect, it } from 'vitest';
import { makeTrack } from '../model/fixtures';
import { findClip, selectedClip, targetTrackId, timelineLength } from './session';
import { resetState, state } from './state';

beforeEach(() => {
  resetState();
  state.tracks = [makeTrack({ id: 1 }, [{ id: 11 }]), makeTrack({ id: 2 }, [{ id: 21 }])];
});

describe('selectedClip and findClip', () => {
  it.each([
    ['no selection', null, [null, null]],
    ['a selection', { tid: 2, cid: 21 }, [2, 21]],
    ['a clip that is gone', { tid: 2, cid: 11 }, [2, null]],
    ['a track that is gone', { tid: 9, cid: 21 }, [null, null]],
  ])('resolve %s', (_, selected, [tid, cid]) => {
    state.selected = selected;
    const { track, clip } = selectedClip();
    expect([track?.id ?? null, clip?.id ?? null]).toEqual([tid, cid]);
    if (selected) expect(findClip(selected.tid, selected.cid)).toEqual({ track, clip });
  });
});

describe('targetTrackId', () => {
  it.each([
    [2, { tid: 1, cid: 11 }, 2],
    [null, { tid: 1, cid: 11 }, 1],
    [null, null, null],
  ])('selTrack %s with selection %j gives %s', (selTrack, selected, want) => {
    state.selTrack = selTrack;
    state.selected = selected;
    expect(targetTrackId()).toBe(want);
  });
});

describe('timelineLength', () => {
  it.each([
    ['no clips', [], 30],
    ['a clip from 40 to 95.5', [makeTrack({}, [{ start: 40, duration: 55.5 }])], 95.5],
    ['a short session', [makeTrack({}, [{ start: 3, duration: 4 }])], 30],
    ['a muted track, unrounded', [makeTrack({}, [{ start: 1 }]), makeTrack({ mute: true }, [{ start: 30.1, duration: 0.2 }])], 30.1 + 0.2],
  ])('%s: %s', (_, tracks, want) => {
    state.tracks = tracks;
    expect(timelineLength()).toBe(want);
  });
});
