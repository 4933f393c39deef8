// Pointer gesture states of the timeline. Neither is part of undo snapshots,
// and the session's records stay untouched until a drag completes.
import type { Clip, Seconds } from '../model/types';

interface ClipDragFields<Kind extends 'move' | 'trim', Side> {
  /** "move" for a press on the clip body, "trim" for a press on a handle. */
  kind: Kind;
  side: Side;
  /** The clip's track at the press. */
  tid: number;
  cid: number;
  /** The pressed clip element; it holds the pointer capture and shows the preview. */
  node: HTMLElement;
  /** The source lane that contains it. */
  area: HTMLElement;
  /** Pointer position at the press, CSS px in viewport coordinates. */
  x0: number;
  y0: number;
  start0: Seconds;
  dur0: Seconds;
  off0: Seconds;
  /** False until the drag threshold is passed. */
  moved: boolean;
  /** The track a move would land on. */
  toTid: number;
  /** The start a move would give the clip. */
  start: Seconds;
  /** During a trim, the clip trimmed to the pointer; null until the first trim preview. */
  trim: Clip | null;
  pid: number;
}

export type ClipDrag = ClipDragFields<'move', null> | ClipDragFields<'trim', 'left' | 'right'>;

export interface TrackDrag {
  tid: number;
  /** Pointer y at the press, CSS px in viewport coordinates. */
  y0: number;
  /** False until the drag threshold is passed. */
  moved: boolean;
  /** Insertion index among the other tracks (0 = above all of them); null until the first preview. */
  ins: number | null;
  /** The pressed header element. */
  node: HTMLElement;
  pid: number;
}
