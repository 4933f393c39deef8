// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { makeTrack } from '../model/fixtures';
import { freshEditor, type EditorProbe } from './fixtures';
import { state } from './state';
import { addTrack, deleteTrack, moveTrackBy, swapTracks, trackPalette } from './tracks';

let probe: EditorProbe;
beforeEach(() => {
  probe = freshEditor();
});

const named = (...names: string[]) => names.map((name) => makeTrack({ name }));
const order = () => state.tracks.map((t) => t.id);

/** Tracks 1, 2, 3; track 2 has clips 21 and 22, track 3 has clip 31. */
function threeTracks() {
  state.tracks = [
    makeTrack({ id: 1, name: 'Audio 1' }),
    makeTrack({ id: 2, name: 'Drums' }, [{ id: 21 }, { id: 22 }]),
    makeTrack({ id: 3, name: 'Bass' }, [{ id: 31 }]),
  ];
}

describe('addTrack', () => {
  it.each([
    ['no tracks', [], 'Audio 1', '#f3a44b'],
    ['Audio 1 and Drums: the count wins', ['Audio 1', 'Drums'], 'Audio 3', '#b98dff'],
    ['a single Audio 7', ['Audio 7'], 'Audio 8', '#f3a44b'],
    ['leading zeros', ['Audio 007', 'x'], 'Audio 8', '#f3a44b'],
    ['another letter case and a trailing blank', ['audio 9', 'Audio 9 ', 'AUDIO 9'], 'Audio 4', '#82d49a'],
    ['a number inside a longer name', ['My Audio 9', 'Audio 9b'], 'Audio 3', '#b98dff'],
    ['seven tracks', ['a', 'b', 'c', 'd', 'e', 'f', 'g'], 'Audio 8', '#f3a44b'],
    ['Audio 13', ['Audio 13'], 'Audio 14', '#edce72'],
    ['an unreadably long number', ['Audio ' + '9'.repeat(400)], 'Audio 2', '#6bccd5'],
  ])('after %s gives %s in %s', (_, names, name, color) => {
    state.tracks = named(...names);
    const track = addTrack();
    expect(track).toEqual({ id: track.id, name, color, mute: false, solo: false, gain: 1, pan: 0, clips: [] });
    expect(state.tracks.at(-1)).toBe(track);
  });

  it('draws a fresh id, renders, and takes no undo step nor changes the selection', () => {
    threeTracks();
    state.selected = { tid: 2, cid: 21 };
    state.selTrack = 2;
    const a = addTrack();
    const b = addTrack();
    expect(b.id).toBe(a.id + 1);
    expect(probe.calls).toEqual(['render', 'render']);
    expect(state.undoStack).toEqual([]);
    expect(state).toMatchObject({ selected: { tid: 2, cid: 21 }, selTrack: 2 });
  });

  it('uses the seven palette colours in order', () => {
    expect(trackPalette).toEqual(['#f3a44b', '#6bccd5', '#b98dff', '#82d49a', '#ed809f', '#80a6f6', '#edce72']);
    const colours = Array.from({ length: 8 }, () => addTrack().color);
    expect(colours).toEqual([...trackPalette, trackPalette[0]]);
  });
});

describe('deleteTrack', () => {
  it.each([
    [2, 'Delete track “Drums” and its 2 clips?'],
    [3, 'Delete track “Bass” and its 1 clip?'],
  ])('asks about track %s: %s', async (tid, question) => {
    threeTracks();
    probe.answer = true;
    await deleteTrack(tid);
    expect(probe.questions).toEqual([[question, { ok: 'Delete Track', danger: true }]]);
  });

  it('speaks of 3 clips', async () => {
    state.tracks = [makeTrack({ id: 1, name: 'Keys' }, [{}, {}, {}])];
    await deleteTrack(1);
    expect(probe.questions[0][0]).toBe('Delete track “Keys” and its 3 clips?');
  });

  it('deletes after a yes: one undo step, selection cleared on that track, status, afterEdit', async () => {
    threeTracks();
    state.selected = { tid: 2, cid: 22 };
    state.selTrack = 3;
    state.playing = true;
    probe.answer = true;
    await deleteTrack(2);
    expect(order()).toEqual([1, 3]);
    expect(state).toMatchObject({ selected: null, selTrack: null });
    expect(state.undoStack).toHaveLength(1);
    expect(state.undoStack[0].tracks.map((t) => t.id)).toEqual([1, 2, 3]);
    expect(probe.status()).toBe('Track “Drums” deleted · Undo brings it back');
    expect(probe.calls).toEqual(['confirm', 'rescheduleLive', 'render']);
  });

  it('keeps a selected clip on another track selected', async () => {
    threeTracks();
    state.selected = { tid: 3, cid: 31 };
    probe.answer = true;
    await deleteTrack(2);
    expect(state.selected).toEqual({ tid: 3, cid: 31 });
  });

  it('deletes a track without clips at once, without a question', async () => {
    threeTracks();
    await deleteTrack(1);
    expect(order()).toEqual([2, 3]);
    expect(probe.questions).toEqual([]);
    expect(probe.status()).toBe('Track “Audio 1” deleted · Undo brings it back');
  });

  it.each([
    ['a no', false],
    ['a failed sheet', new Error('gone')],
  ])('changes nothing after %s', async (_, answer) => {
    threeTracks();
    state.selected = { tid: 2, cid: 21 };
    state.selTrack = 2;
    probe.answer = answer;
    const before = structuredClone(state.tracks);
    await deleteTrack(2);
    expect(state.tracks).toEqual(before);
    expect(state).toMatchObject({ selected: { tid: 2, cid: 21 }, selTrack: 2 });
    expect(state.undoStack).toEqual([]);
    expect(probe.status()).toBe('');
    expect(probe.calls).toEqual(['confirm']);
  });

  it('removes by id from the list as it is when the answer comes', async () => {
    threeTracks();
    probe.answer = true;
    const pending = deleteTrack(3);
    state.tracks = [state.tracks[2], state.tracks[0]];
    await pending;
    expect(order()).toEqual([1]);
  });

  it('stops without a change when the track went away while asking', async () => {
    threeTracks();
    probe.answer = true;
    const pending = deleteTrack(3);
    state.tracks = state.tracks.slice(0, 2);
    await pending;
    expect(order()).toEqual([1, 2]);
    expect(state.undoStack).toEqual([]);
  });

  it.each([99, null])('reports an unknown track %s', async (tid) => {
    threeTracks();
    await deleteTrack(tid);
    expect(probe.status()).toBe('Select a track first (click its header)');
    expect(order()).toEqual([1, 2, 3]);
    expect(probe.calls).toEqual([]);
  });
});

describe('moveTrackBy', () => {
  it.each([
    [1, 1, [2, 1, 3]],
    [3, -1, [1, 3, 2]],
  ])('moves track %s by %s: one undo step, selects it, renders, no status', (tid, delta, want) => {
    threeTracks();
    moveTrackBy(tid, delta);
    expect(order()).toEqual(want);
    expect(state.selTrack).toBe(tid);
    expect(state.undoStack).toHaveLength(1);
    expect(probe.calls).toEqual(['render']);
    expect(probe.status()).toBe('');
  });

  it.each([
    [1, -1],
    [3, 1],
    [2, 0],
    [2, NaN],
  ])('does nothing at all for track %s by %s', (tid, delta) => {
    threeTracks();
    moveTrackBy(tid, delta);
    expect(order()).toEqual([1, 2, 3]);
    expect(state.undoStack).toEqual([]);
    expect(state.selTrack).toBeNull();
    expect(probe.calls).toEqual([]);
    expect(probe.status()).toBe('');
  });

  it('reports an unknown track', () => {
    threeTracks();
    moveTrackBy(99, 1);
    expect(probe.status()).toBe('Select a track first (click its header)');
    expect(state.undoStack).toEqual([]);
  });
});

describe('swapTracks', () => {
  it('swaps, selects the first, one undo step, status and render', () => {
    threeTracks();
    swapTracks(3, 1);
    expect(order()).toEqual([3, 2, 1]);
    expect(state.selTrack).toBe(3);
    expect(state.undoStack).toHaveLength(1);
    expect(probe.status()).toBe('Tracks swapped');
    expect(probe.calls).toEqual(['render']);
  });

  it.each([
    [2, 2],
    [2, 99],
    [99, 2],
    [null, 2],
  ])('refuses %s and %s', (a, b) => {
    threeTracks();
    swapTracks(a, b);
    expect(probe.status()).toBe('Pick two different tracks to swap');
    expect(order()).toEqual([1, 2, 3]);
    expect(state.undoStack).toEqual([]);
    expect(probe.calls).toEqual([]);
  });
});
