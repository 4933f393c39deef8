// The start order of clips: by start, equal starts by id. Moving, duplicating
// and splitting sort a track's list by it; other edits leave the stored order,
// so computations that need start order sort a copy.
import type { Clip } from './types';

export function byStartThenId(a: Clip, b: Clip): number {
  return a.start - b.start || a.id - b.id;
}

export function sortClips(clips: Clip[]): void {
  clips.sort(byStartThenId);
}
