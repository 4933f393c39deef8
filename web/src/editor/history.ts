// The undo history. A snapshot copies every track and clip record (sharing
// only the decoded audio), the playhead and the selection; no record is ever
// shared between the session and a snapshot, or between two snapshots. At most
// 60 steps are kept, the oldest dropped first. Zoom, snapping, the session
// name, the master settings and the id counter are not part of it.
import type { Track } from '../model/types';
import { hooks } from './hooks';
import { state, type UndoSnapshot } from './state';
import { setStatus } from './status';

export const undoLimit = 60;

function copyTracks(tracks: readonly Track[]): Track[] {
  return tracks.map((track) => ({ ...track, clips: track.clips.map((clip) => ({ ...clip })) }));
}

export function takeSnapshot(): UndoSnapshot {
  return {
    tracks: copyTracks(state.tracks),
    cursor: state.cursor,
    selected: state.selected ? { ...state.selected } : null,
    selTrack: state.selTrack,
  };
}

/**
 * Adopts the snapshot's own records: it has just left its stack and nothing
 * else refers to it. While playing, the playhead follows the audio clock and
 * stays where it is.
 */
export function restoreSnapshot(snapshot: UndoSnapshot): void {
  state.tracks = snapshot.tracks;
  state.selected = snapshot.selected;
  state.selTrack = snapshot.selTrack ?? null;
  if (!state.playing) state.cursor = snapshot.cursor;
}

/** Records the current state as one undo step, before an edit's first change. */
export function pushUndo(): void {
  state.undoStack.push(takeSnapshot());
  if (state.undoStack.length > undoLimit) state.undoStack.shift();
  state.redoStack = [];
}

/** Ends an edit: re-plans live playback while playing, then re-renders. */
export function afterEdit(): void {
  if (state.playing) hooks.rescheduleLive();
  hooks.render();
}

// Undo and redo move snapshots between the two stacks without clearing
// either, so together they never hold more than the undo limit.

export function undoEdit(): void {
  const snapshot = state.undoStack.pop();
  if (!snapshot) {
    setStatus('No edits to undo');
    return;
  }
  state.redoStack.push(takeSnapshot());
  restoreSnapshot(snapshot);
  setStatus('Last edit undone');
  afterEdit();
}

export function redoEdit(): void {
  const snapshot = state.redoStack.pop();
  if (!snapshot) {
    setStatus('Nothing to redo');
    return;
  }
  state.undoStack.push(takeSnapshot());
  restoreSnapshot(snapshot);
  setStatus('Edit redone');
  afterEdit();
}
