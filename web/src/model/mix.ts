// What the session sounds like: automatic crossfades of overlapping clips on a
// track, mute and solo, and the playback plan, a time-ordered list of clip
// sounds from any start time, and how long it lasts.
import { byStartThenId } from './order';
import { clipEnd, roundTime, timeEpsilon } from './time';
import type { Clip, Gain, PlanEntry, Seconds, Track } from './types';

export interface AutoFades {
  autoIn: Seconds;
  autoOut: Seconds;
}

export interface PlanOptions {
  /** Keep the tracks that mute or solo silence (live playback silences them by bus gain). */
  includeMuted?: boolean;
}

/**
 * Each clip's automatic fade-in and fade-out by clip id. Over every pair in
 * start order the later clip fades in over the overlap; the earlier one fades
 * out only when the later one reaches its end. The longest overlap wins.
 */
export function autoCrossfades(track: Track): Map<number, AutoFades> {
  const fades = new Map<number, AutoFades>();
  for (const clip of track.clips) fades.set(clip.id, { autoIn: 0, autoOut: 0 });
  const ordered = track.clips.slice().sort(byStartThenId);
  for (let i = 0; i < ordered.length; i++) {
    const a = ordered[i];
    const endA = clipEnd(a);
    for (let j = i + 1; j < ordered.length; j++) {
      const b = ordered[j];
      const endB = clipEnd(b);
      const overlap = roundTime(Math.min(endA, endB) - b.start);
      if (!(overlap > timeEpsilon)) continue;
      const fb = fades.get(b.id)!;
      fb.autoIn = Math.max(fb.autoIn, Math.min(overlap, b.duration));
      if (endB >= endA - timeEpsilon) {
        const fa = fades.get(a.id)!;
        fa.autoOut = Math.max(fa.autoOut, Math.min(overlap, a.duration));
      }
    }
  }
  return fades;
}

function anySolo(tracks: readonly Track[]): boolean {
  return tracks.some((t) => t.solo);
}

function silenced(track: Track, soloing: boolean): boolean {
  return track.mute || (soloing && !track.solo);
}

/** 0 when muted or soloed out (mute wins over solo), else the track's gain. */
export function effectiveGain(tracks: readonly Track[], track: Track): Gain {
  return silenced(track, anySolo(tracks)) ? 0 : track.gain;
}

/** A user fade that is missing or not a finite number counts as 0. */
function userFade(value: unknown): Seconds {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * The clip sounds from `from` on (a start that is not a finite number counts
 * as 0), sorted by `when`; equal `when`s keep track order, then stored order.
 */
export function planPlayback(tracks: readonly Track[], from: Seconds = 0, options: PlanOptions = {}): PlanEntry[] {
  const t0 = Number.isFinite(from) ? from : 0;
  const soloing = anySolo(tracks);
  const plan: PlanEntry[] = [];
  for (const track of tracks) {
    if (!options.includeMuted && silenced(track, soloing)) continue;
    const auto = autoCrossfades(track);
    for (const clip of track.clips) {
      if (clipEnd(clip) <= t0 + timeEpsilon) continue;
      const into = Math.max(0, t0 - clip.start);
      const { autoIn, autoOut } = auto.get(clip.id)!;
      const fadeIn = Math.max(userFade(clip.fadeIn), autoIn);
      const fadeOut = Math.max(userFade(clip.fadeOut), autoOut);
      let startGain = 1;
      if (into < fadeIn) startGain = into / Math.max(0.001, fadeIn);
      else if (into > clip.duration - fadeOut) startGain = (clip.duration - into) / Math.max(0.001, fadeOut);
      plan.push({
        tid: track.id,
        cid: clip.id,
        when: roundTime(Math.max(0, clip.start - t0)),
        offset: roundTime(clip.offset + into),
        length: roundTime(clip.duration - into),
        into: roundTime(into),
        fadeIn,
        fadeOut,
        startGain,
      });
    }
  }
  // Array.prototype.sort is stable, so equal `when`s keep their order.
  return plan.sort((a, b) => a.when - b.when);
}

/** The largest `endOf` over every clip of every track, muted ones too; `floor` when none is larger. */
export function latestEnd(tracks: readonly Track[], endOf: (clip: Clip) => Seconds, floor: Seconds = 0): Seconds {
  let end = floor;
  for (const track of tracks) {
    for (const clip of track.clips) {
      const e = endOf(clip);
      if (e > end) end = e;
    }
  }
  return end;
}

/** The latest clip end over all tracks, muted ones too; 0 without clips. */
export function sessionEnd(tracks: readonly Track[]): Seconds {
  return latestEnd(tracks, clipEnd);
}
