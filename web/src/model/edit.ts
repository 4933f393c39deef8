// The pure clip edits: move (also onto another track), duplicate, split,
// trim one edge, cut the head off at a time and remove. They change the records they are given and return a result,
// or null for an unknown id or a refused edit, in which case nothing changed.
// Starts and offsets they write are never negative.
import { findClip, findTrack } from './lookup';
import { sortClips } from './order';
import { clipEnd, minClipLength, roundTime } from './time';
import type { Clip, ClipRef, Seconds, Track } from './types';

export interface SplitResult {
  /** The clip that was split, now the left piece. */
  left: number;
  /** The new right piece. */
  right: number;
}

export type TrimSide = 'left' | 'right';

/**
 * Puts the clip at max(0, start) rounded, on the target track, and sorts that
 * track. A start that is not a finite number is refused.
 */
export function moveClip(
  tracks: readonly Track[],
  tid: number,
  cid: number,
  toTid: number,
  start: Seconds,
): ClipRef | null {
  const { track: source, clip } = findClip(tracks, tid, cid);
  const target = findTrack(tracks, toTid);
  if (!source || !clip || !target || !Number.isFinite(start)) return null;
  clip.start = Math.max(0, roundTime(start));
  if (target !== source) {
    source.clips.splice(source.clips.indexOf(clip), 1);
    target.clips.push(clip);
  }
  sortClips(target.clips);
  return { tid: target.id, cid };
}

/** A copy named "… copy" (never "… copy copy"), placed right after the clip on its track. */
export function placeDuplicate(tracks: readonly Track[], tid: number, cid: number, newId: number): ClipRef | null {
  const { track, clip } = findClip(tracks, tid, cid);
  if (!track || !clip) return null;
  const copy: Clip = {
    ...clip,
    id: newId,
    name: clip.name.endsWith(' copy') ? clip.name : `${clip.name} copy`,
    start: clipEnd(clip),
  };
  track.clips.push(copy);
  sortClips(track.clips);
  return { tid: track.id, cid: newId };
}

/**
 * Splits at timeline time `at`: the clip keeps its id as the left piece and a
 * right piece with `newId` is added. Refused when either piece would be
 * shorter than the shortest piece.
 */
export function splitClip(
  tracks: readonly Track[],
  tid: number,
  cid: number,
  at: Seconds,
  newId: number,
): SplitResult | null {
  const { track, clip } = findClip(tracks, tid, cid);
  if (!track || !clip) return null;
  const r = roundTime(at - clip.start);
  // Written as a positive test so that a non-finite `at` is refused as well.
  if (!(r >= minClipLength && r <= clip.duration - minClipLength)) return null;
  const right: Clip = {
    ...clip,
    id: newId,
    start: roundTime(at),
    offset: roundTime(clip.offset + r),
    duration: roundTime(clip.duration - r),
    fadeIn: 0,
  };
  clip.duration = r;
  clip.fadeOut = 0;
  track.clips.push(right);
  sortClips(track.clips);
  return { left: clip.id, right: newId };
}

/**
 * Moves one edge of the clip towards `edge` (timeline seconds), in place,
 * within the source's bounds and never below the shortest piece. Without a
 * finite source duration the right edge can only move inwards. An edge that
 * is NaN leaves the clip as it is. Any side but "left" is the right edge.
 */
export function trimClip(clip: Clip, side: TrimSide | null, edge: Seconds, sourceDuration?: Seconds | null): Clip {
  if (Number.isNaN(edge)) return clip;
  const sourceEnd =
    typeof sourceDuration === 'number' && Number.isFinite(sourceDuration) ? sourceDuration : clip.offset + clip.duration;
  if (side === 'left') {
    const end = clipEnd(clip);
    const earliest = Math.max(0, clip.start - clip.offset);
    // The shortest length wins over the source start, except for a source
    // shorter than the shortest piece: there the source start wins, so that
    // neither the start nor the offset goes below 0.
    const s = Math.max(earliest, Math.min(Math.max(edge, earliest), end - minClipLength));
    clip.offset = roundTime(clip.offset + (s - clip.start));
    clip.start = roundTime(s);
    clip.duration = roundTime(end - s);
  } else {
    const latest = clip.start + (sourceEnd - clip.offset);
    const e = Math.max(Math.min(edge, latest), clip.start + minClipLength);
    clip.duration = roundTime(e - clip.start);
  }
  clip.fadeIn = Math.min(clip.fadeIn, clip.duration);
  clip.fadeOut = Math.min(clip.fadeOut, clip.duration);
  return clip;
}

/** Whether `at` lies strictly inside the clip, so that cutting its head off there leaves a piece. */
export function canTrimHead(clip: Pick<Clip, 'start' | 'duration'>, at: Seconds): boolean {
  const cut = at - clip.start;
  return cut > 0 && cut < clip.duration;
}

/**
 * Cuts the clip's head off up to timeline time `at`, in place: the times are
 * stored as computed, no shortest length applies and the fade-out is left
 * alone, even when it is now longer than the clip. Refused (null, nothing
 * changed) unless `canTrimHead`.
 */
export function trimHead(clip: Clip, at: Seconds): Clip | null {
  if (!canTrimHead(clip, at)) return null;
  const cut = at - clip.start;
  clip.offset += cut;
  clip.duration -= cut;
  clip.start = at;
  clip.fadeIn = 0;
  return clip;
}

/** Takes the clip out of its track's list; the other clips keep their order. */
export function removeClip(tracks: readonly Track[], tid: number, cid: number): ClipRef | null {
  const { track, clip } = findClip(tracks, tid, cid);
  if (!track || !clip) return null;
  track.clips.splice(track.clips.indexOf(clip), 1);
  return { tid, cid };
}
