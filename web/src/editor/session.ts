// Lookups on the current session: the selected clip, one clip by id, the
// track that track commands act on, and the timeline's length.
import { findClip as findClipIn, type ClipLookup } from '../model/lookup';
import { latestEnd } from '../model/mix';
import type { Seconds } from '../model/types';
import { state } from './state';

/** The shortest timeline, seconds. */
export const minTimelineLength: Seconds = 30;

/** The selected clip and its track; either is null when it does not resolve. */
export function selectedClip(): ClipLookup {
  const sel = state.selected;
  return sel ? findClipIn(state.tracks, sel.tid, sel.cid) : { track: null, clip: null };
}

export function findClip(tid: number, cid: number): ClipLookup {
  return findClipIn(state.tracks, tid, cid);
}

/** The selected track, else the selected clip's track, else null. */
export function targetTrackId(): number | null {
  return state.selTrack ?? state.selected?.tid ?? null;
}

/** The latest start + duration (unrounded) of any clip, muted tracks too, but at least 30 s. */
export function timelineLength(): Seconds {
  return latestEnd(state.tracks, (clip) => clip.start + clip.duration, minTimelineLength);
}
