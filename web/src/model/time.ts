// Time arithmetic of the session: microsecond rounding, the overlap tolerance
// and the shortest piece an edit may leave. Times are seconds (doubles).
import type { Clip, Seconds } from './types';

/** The shortest piece that a split or a trim handle may leave. */
export const minClipLength: Seconds = 0.05;
/** One microsecond: overlaps and end tests within it count as none. */
export const timeEpsilon: Seconds = 0.000001;

/** Rounds to the nearest microsecond, halves toward +infinity. */
export function roundTime(t: Seconds): Seconds {
  // Adding zero turns the −0 that Math.round gives for tiny negatives into 0.
  return Math.round(t * 1_000_000) / 1_000_000 + 0;
}

export function clipEnd(clip: Pick<Clip, 'start' | 'duration'>): Seconds {
  return roundTime(clip.start + clip.duration);
}

