// Pointer gesture states of the timeline. Neither is part of undo snapshots.
import type { Clip } from '../model/types';

export interface ClipDrag {
  kind: 'move' | 'trim';
  side: 'left' | 'right' | null;
  tid: number;
  cid: number;
  node: HTMLElement;
  area: HTMLElement;
  x0: number;
  y0: number;
  start0: number;
  dur0: number;
  off0: number;
  moved: boolean;
  toTid: number;
  start: number;
  trim: Clip | null;
  pid: number;
}

export interface TrackDrag {
  tid: number;
  y0: number;
  moved: boolean;
  ins: number | null;
  node: HTMLElement;
  pid: number;
}
