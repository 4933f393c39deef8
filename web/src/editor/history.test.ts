// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { fakeBuffer, makeTrack } from '../model/fixtures';
import { nextId } from '../model/ids';
import { freshEditor, type EditorProbe } from './fixtures';
import { afterEdit, pushUndo, redoEdit, restoreSnapshot, takeSnapshot, undoEdit, undoLimit } from './history';
import { state } from './state';

let probe: EditorProbe;
beforeEach(() => {
  probe = freshEditor();
});

/** One track with one clip, the clip selected, the playhead at 1. */
function smallSession() {
  state.tracks = [makeTrack({ id: 1 }, [{ id: 2, buffer: fakeBuffer(4), start: 0.5, duration: 3 }])];
  state.selected = { tid: 1, cid: 2 };
  state.selTrack = 1;
  state.cursor = 1;
}

/** An edit as the editing Parts make it. */
function edit(change: () => void) {
  pushUndo();
  change();
  afterEdit();
}

describe('snapshots', () => {
  it('copy every record, share only the decoded audio, and keep field order', () => {
    smallSession();
    const snap = takeSnapshot();
    expect(snap).toEqual({ tracks: state.tracks, cursor: 1, selected: { tid: 1, cid: 2 }, selTrack: 1 });
    expect(Object.keys(snap)).toEqual(['tracks', 'cursor', 'selected', 'selTrack']);
    expect(snap.tracks).not.toBe(state.tracks);
    expect(snap.tracks[0]).not.toBe(state.tracks[0]);
    expect(snap.tracks[0].clips).not.toBe(state.tracks[0].clips);
    expect(snap.tracks[0].clips[0]).not.toBe(state.tracks[0].clips[0]);
    expect(snap.tracks[0].clips[0].buffer).toBe(state.tracks[0].clips[0].buffer);
    expect(snap.selected).not.toBe(state.selected);
    expect(Object.keys(snap.tracks[0].clips[0])).toEqual(Object.keys(state.tracks[0].clips[0]));
  });

  it('are adopted on restore, and the playhead stays while playing', () => {
    smallSession();
    const snap = takeSnapshot();
    state.cursor = 7;
    state.playing = true;
    restoreSnapshot(snap);
    expect(state.tracks).toBe(snap.tracks);
    expect(state.selected).toBe(snap.selected);
    expect(state.cursor).toBe(7);
    state.playing = false;
    restoreSnapshot({ ...snap, cursor: 2 });
    expect(state.cursor).toBe(2);
  });
});

describe('afterEdit', () => {
  it.each([
    [false, ['render']],
    [true, ['rescheduleLive', 'render']],
  ])('while playing is %s calls %j', (playing, calls) => {
    state.playing = playing;
    afterEdit();
    expect(probe.calls).toEqual(calls);
  });
});

describe('undo and redo', () => {
  it('keep at most 60 steps: of 61 edits 60 are undone, then "No edits to undo"', () => {
    smallSession();
    const clip = () => state.tracks[0].clips[0];
    for (let i = 1; i <= 61; i++) edit(() => (clip().start = i));
    expect(state.undoStack).toHaveLength(undoLimit);
    const texts: string[] = [];
    for (let i = 0; i < 61; i++) {
      undoEdit();
      texts.push(probe.status());
    }
    expect(texts.slice(0, 60).every((t) => t === 'Last edit undone')).toBe(true);
    expect(texts[60]).toBe('No edits to undo');
    expect(clip().start).toBe(1);
    expect(state.redoStack).toHaveLength(60);
  });

  it('undo, undo, redo, redo returns exactly to the state before the first undo', () => {
    smallSession();
    edit(() => (state.tracks[0].clips[0].gain = 0.5));
    edit(() => {
      state.tracks.push(makeTrack({ id: 3 }));
      state.selected = null;
      state.selTrack = 3;
      state.cursor = 9;
    });
    const end = takeSnapshot();
    undoEdit();
    undoEdit();
    expect(state.tracks[0].clips[0].gain).toBe(1);
    redoEdit();
    expect(probe.status()).toBe('Edit redone');
    redoEdit();
    expect(takeSnapshot()).toEqual(end);
    expect(state.undoStack).toHaveLength(2);
    expect(state.redoStack).toHaveLength(0);
  });

  it('a new edit after an undo empties the redo stack', () => {
    smallSession();
    edit(() => (state.cursor = 2));
    undoEdit();
    edit(() => (state.tracks[0].mute = true));
    redoEdit();
    expect(probe.status()).toBe('Nothing to redo');
    expect(state.tracks[0].mute).toBe(true);
  });

  it('report when there is nothing to undo or redo, and change nothing', () => {
    smallSession();
    undoEdit();
    expect(probe.status()).toBe('No edits to undo');
    redoEdit();
    expect(probe.status()).toBe('Nothing to redo');
    expect(probe.calls).toEqual([]);
    expect(state.cursor).toBe(1);
  });

  it('while stopped put the playhead back where the edit was made', () => {
    smallSession();
    edit(() => (state.tracks[0].clips[0].start = 5));
    state.cursor = 6;
    probe.calls.length = 0;
    undoEdit();
    expect(state.cursor).toBe(1);
    expect(probe.calls).toEqual(['render']);
    redoEdit();
    expect(state.cursor).toBe(6);
  });

  it('while playing leave the playhead running and re-plan with the restored session', () => {
    smallSession();
    edit(() => (state.tracks[0].clips[0].start = 5));
    state.playing = true;
    state.cursor = 3.25;
    probe.calls.length = 0;
    undoEdit();
    expect(state.cursor).toBe(3.25);
    expect(state.tracks[0].clips[0].start).toBe(0.5);
    expect(probe.calls).toEqual(['rescheduleLive', 'render']);
  });

  it('bring a deleted selected clip back selected', () => {
    smallSession();
    edit(() => {
      state.tracks[0].clips = [];
      state.selected = null;
    });
    undoEdit();
    expect(state.selected).toEqual({ tid: 1, cid: 2 });
    expect(state.tracks[0].clips.map((c) => c.id)).toEqual([2]);
  });

  it('leave zoom, snapping, the session name, the master settings and the id counter alone', () => {
    smallSession();
    edit(() => (state.tracks[0].gain = 0.25));
    Object.assign(state, { zoom: 12, snapOn: false, sessionName: 'Take Two', lowGainDb: -3, highGainDb: 4, compPercent: 90, limiterOn: false, masterLevel: 1.2 });
    const idBefore = nextId();
    undoEdit();
    redoEdit();
    undoEdit();
    expect(state).toMatchObject({ zoom: 12, snapOn: false, sessionName: 'Take Two', lowGainDb: -3, highGainDb: 4, compPercent: 90, limiterOn: false, masterLevel: 1.2 });
    expect(nextId()).toBe(idBefore + 1);
  });
});
