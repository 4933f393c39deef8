// The track commands: a new track with its number and colour, and deleting,
// moving and swapping tracks, each one undo step with its own status text.
import { findTrack } from '../model/lookup';
import { nextId } from '../model/ids';
import { removeTrack, shiftTrack, swapTrackItems, trackHasClips } from '../model/trackList';
import type { Track } from '../model/types';
import { afterEdit, pushUndo } from './history';
import { hooks } from './hooks';
import { state } from './state';
import { setStatus } from './status';

export const trackPalette = ['#f3a44b', '#6bccd5', '#b98dff', '#82d49a', '#ed809f', '#80a6f6', '#edce72'] as const;

const numberedName = /^Audio (\d+)$/;
const noTrackText = 'Select a track first (click its header)';

/** One more than the larger of the track count and the highest "Audio N" (leading zeros allowed). */
function nextTrackNumber(tracks: readonly Track[]): number {
  let highest = tracks.length;
  for (const track of tracks) {
    const match = numberedName.exec(track.name);
    const n = match ? Number(match[1]) : 0;
    // An absurdly long number would give a name no one could read; it is not counted.
    if (Number.isSafeInteger(n) && n > highest) highest = n;
  }
  return highest + 1;
}

/** Appends a new empty track and renders. Takes no undo step and selects nothing: callers do. */
export function addTrack(): Track {
  const n = nextTrackNumber(state.tracks);
  const track: Track = {
    id: nextId(),
    name: `Audio ${n}`,
    color: trackPalette[(n - 1) % trackPalette.length],
    mute: false,
    solo: false,
    gain: 1,
    pan: 0,
    clips: [],
  };
  state.tracks.push(track);
  hooks.render();
  return track;
}

/** Asks first when the track has clips; takes the undo step only after a yes. */
export async function deleteTrack(tid: number | null): Promise<void> {
  const track = tid === null ? null : findTrack(state.tracks, tid);
  if (!track) {
    setStatus(noTrackText);
    return;
  }
  if (trackHasClips(track)) {
    const n = track.clips.length;
    const question = `Delete track “${track.name}” and its ${n} clip${n === 1 ? '' : 's'}?`;
    const yes = await hooks.confirm(question, { ok: 'Delete Track', danger: true }).catch(() => false);
    if (yes !== true) return;
  }
  // The list may have changed while the question was open: remove by id from it as it is now.
  const current = findTrack(state.tracks, track.id);
  if (!current) return;
  pushUndo();
  state.tracks = removeTrack(state.tracks, current.id);
  if (state.selected?.tid === current.id) state.selected = null;
  state.selTrack = null;
  setStatus(`Track “${current.name}” deleted · Undo brings it back`);
  afterEdit();
}

/** Moves a track one place up (−1) or down (+1); a move past either end does nothing at all. */
export function moveTrackBy(tid: number | null, delta: number): void {
  const from = state.tracks.findIndex((t) => t.id === tid);
  if (from < 0) {
    setStatus(noTrackText);
    return;
  }
  const to = from + delta;
  if (!Number.isInteger(to) || to < 0 || to >= state.tracks.length || to === from) return;
  const track = state.tracks[from];
  pushUndo();
  state.tracks = shiftTrack(state.tracks, track.id, delta);
  state.selTrack = track.id;
  hooks.render();
}

/** The track commands' Move Up: every control that moves a track up comes here. */
export function moveTrackUp(tid: number | null): void {
  moveTrackBy(tid, -1);
}

/** The track commands' Move Down. */
export function moveTrackDown(tid: number | null): void {
  moveTrackBy(tid, 1);
}

export function swapTracks(a: number | null, b: number | null): void {
  if (a === null || b === null || a === b || !findTrack(state.tracks, a) || !findTrack(state.tracks, b)) {
    setStatus('Pick two different tracks to swap');
    return;
  }
  pushUndo();
  state.tracks = swapTrackItems(state.tracks, a, b);
  state.selTrack = a;
  setStatus('Tracks swapped');
  hooks.render();
}
