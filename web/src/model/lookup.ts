// Lookups of tracks and clips by id. Missing records are null, never thrown.
import type { Clip, Track } from './types';

export interface ClipLookup {
  track: Track | null;
  /** Searched only in `track`. */
  clip: Clip | null;
}

export function findTrack(tracks: readonly Track[], tid: number): Track | null {
  return tracks.find((t) => t.id === tid) ?? null;
}

export function findClip(tracks: readonly Track[], tid: number, cid: number): ClipLookup {
  const track = findTrack(tracks, tid);
  const clip = track?.clips.find((c) => c.id === cid) ?? null;
  return { track, clip };
}
