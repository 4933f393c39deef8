// Operations on the track list. Each returns a new list and leaves the given
// one unchanged; unknown ids and indexes out of range give an unchanged copy.
import type { Track } from './types';

export function removeTrack(tracks: readonly Track[], tid: number): Track[] {
  return tracks.filter((t) => t.id !== tid);
}

export function trackHasClips(track: Track | null | undefined): boolean {
  return !!track && track.clips.length > 0;
}

/**
 * Takes the item at `from` out and inserts it at `to` of the shortened list,
 * `to` clamped to 0 … that list's length (the length appends).
 */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = list.slice();
  if (!Number.isInteger(from) || from < 0 || from >= list.length || Number.isNaN(to)) return copy;
  const [item] = copy.splice(from, 1);
  copy.splice(Math.min(Math.max(Math.trunc(to), 0), copy.length), 0, item);
  return copy;
}

/** Moves a track by `delta` places; past either end the order stays. */
export function shiftTrack(tracks: readonly Track[], tid: number, delta: number): Track[] {
  const from = tracks.findIndex((t) => t.id === tid);
  return moveItem(tracks, from, from + delta);
}

export function swapTrackItems(tracks: readonly Track[], a: number, b: number): Track[] {
  const copy = tracks.slice();
  const i = tracks.findIndex((t) => t.id === a);
  const j = tracks.findIndex((t) => t.id === b);
  if (i < 0 || j < 0) return copy;
  [copy[i], copy[j]] = [copy[j], copy[i]];
  return copy;
}
