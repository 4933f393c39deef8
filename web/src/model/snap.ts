// Snapping of a moved clip to clip edges, the playhead, 0 and the grid, and
// the grid and ruler-label steps of a zoom.
import { labelSpacingPx, labelSteps } from '../constants';
import { clipEnd, roundTime } from './time';
import type { Seconds, SnapResult, Track } from './types';

/**
 * 0, the playhead (when finite), then the start and end of every other clip in
 * track and stored order. Neither sorted nor deduplicated: the order breaks ties.
 */
export function snapTargets(tracks: readonly Track[], movingClipId: number, playhead: Seconds): Seconds[] {
  const targets = [0];
  if (Number.isFinite(playhead)) targets.push(playhead);
  for (const track of tracks) {
    for (const clip of track.clips) {
      if (clip.id !== movingClipId) targets.push(clip.start, clipEnd(clip));
    }
  }
  return targets;
}

/**
 * The nearest clip edge within `radius` wins ("edge"; the first of equally near
 * ones), else the nearest grid line ("grid"), else the start itself. A start
 * that is not a finite number cannot snap and comes back as it is.
 */
export function snapStart(
  start: Seconds,
  duration: Seconds,
  targets: readonly Seconds[],
  grid: Seconds,
  radius: Seconds,
): SnapResult {
  if (!Number.isFinite(start)) return { start, snapped: null };
  let best: Seconds | null = null;
  let bestDistance = Infinity;
  for (const s of targets) {
    const candidates: [Seconds, Seconds][] = [
      [s, Math.abs(start - s)],
      [s - duration, Math.abs(start + duration - s)],
    ];
    for (const [candidate, distance] of candidates) {
      if (distance <= radius && distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
      }
    }
  }
  if (best !== null) return { start: Math.max(0, roundTime(best)), snapped: 'edge' };
  if (grid > 0) return { start: Math.max(0, roundTime(Math.round(start / grid) * grid)), snapped: 'grid' };
  return { start: Math.max(0, roundTime(start)), snapped: null };
}

/** The ruler's label step: the first step at least 70 px wide at this zoom (px/s). */
export function labelStep(zoom: number): Seconds {
  return labelSteps.find((step) => step * zoom >= labelSpacingPx) ?? labelSteps[labelSteps.length - 1];
}

/** The snap grid: a fifth of the label step, so it divides each labelled interval into five. */
export function gridStep(zoom: number): Seconds {
  return labelStep(zoom) / 5;
}
