// The pure rules of the timeline's pointer gestures: the drag thresholds, where
// a moved clip's start and a trimmed edge land, where a dragged track header
// would be inserted, and every status text of the gestures. No DOM here: the
// gesture handlers measure the page and pass plain numbers in.
import { formatTime } from '../editor/text';
import { snapStart } from '../model/snap';
import type { Clip, Seconds, SnapResult } from '../model/types';

/** A clip press becomes a drag this far from the press point on either axis, CSS px. */
export const clipDragThresholdPx = 3;
/** A header press becomes a drag this far from the press point vertically, CSS px. */
export const headerDragThresholdPx = 5;
/** Snapping reaches this far at any zoom, CSS px. */
export const snapRadiusPx = 8;

export const dragCancelledText = 'Drag cancelled';

/** The end of an exhaustive switch over the drag kinds. */
export function unknownDrag(drag: never): never {
  throw new Error(`Unknown drag: ${String((drag as { kind?: unknown }).kind)}`);
}

export function passedClipThreshold(dxPx: number, dyPx: number): boolean {
  return Math.abs(dxPx) >= clipDragThresholdPx || Math.abs(dyPx) >= clipDragThresholdPx;
}

/** Horizontal movement never counts for a header. */
export function passedHeaderThreshold(dyPx: number): boolean {
  return Math.abs(dyPx) >= headerDragThresholdPx;
}

/** The snap radius in seconds at a zoom (px/s). */
export function snapRadius(zoom: number): Seconds {
  return snapRadiusPx / zoom;
}

/** Where a single snapping decision draws from: the targets, the grid and the radius. */
export interface SnapContext {
  targets: readonly Seconds[];
  grid: Seconds;
  radius: Seconds;
}

/**
 * The start a move previews. Snapped, it lands on an edge or the grid line;
 * free, it follows the pointer unrounded but never before 0.
 */
export function moveStart(raw: Seconds, duration: Seconds, snap: SnapContext | null): SnapResult {
  if (!snap) return { start: Math.max(0, raw), snapped: null };
  return snapStart(raw, duration, snap.targets, snap.grid, snap.radius);
}

/**
 * Where a dragged trim edge goes before the clip's bounds apply: the nearest
 * target within the radius (inclusive; the first of equally near ones), else
 * the nearest grid line, halves toward the later one.
 */
export function snapEdge(edge: Seconds, snap: SnapContext): Seconds {
  let best: Seconds | null = null;
  let bestDistance = Infinity;
  for (const target of snap.targets) {
    const distance = Math.abs(edge - target);
    if (distance <= snap.radius && distance < bestDistance) {
      best = target;
      bestDistance = distance;
    }
  }
  return best ?? Math.round(edge / snap.grid) * snap.grid;
}

/** How many of the other rows' vertical middles lie strictly above y. */
export function insertionIndex(otherMiddles: readonly number[], y: number): number {
  return otherMiddles.filter((middle) => middle < y).length;
}

export interface DropMarker {
  /** Index among the other rows. */
  row: number;
  side: 'drop-before' | 'drop-after';
}

/** The line that shows where the dragged track would land; none without other rows. */
export function dropMarker(ins: number, otherCount: number): DropMarker | null {
  if (otherCount === 0) return null;
  return ins < otherCount ? { row: ins, side: 'drop-before' } : { row: otherCount - 1, side: 'drop-after' };
}

const snapSuffix: Record<NonNullable<SnapResult['snapped']>, string> = {
  edge: ' · snapped to edge',
  grid: ' · snapped to grid',
};

export function moveText(clipName: string, trackName: string, preview: SnapResult): string {
  const snapped = preview.snapped ? snapSuffix[preview.snapped] : '';
  return `Move “${clipName}” → ${trackName} at ${formatTime(preview.start)}${snapped}  (hold ⌥ to move freely)`;
}

type Edges = Pick<Clip, 'start' | 'duration'>;

function span(clip: Edges): string {
  return `${formatTime(clip.start)} – ${formatTime(clip.start + clip.duration)}`;
}

export function trimText(side: 'left' | 'right', copy: Edges): string {
  return `Trim ${side === 'left' ? 'start' : 'end'} · ${span(copy)} (${copy.duration.toFixed(2)} s)`;
}

export function movedText(trackName: string, start: Seconds): string {
  return `Moved to ${trackName} at ${formatTime(start)} (${start.toFixed(2)} s)`;
}

export function trimmedText(clip: Edges): string {
  return `Trimmed · ${span(clip)}`;
}

export function reorderText(ins: number, trackCount: number): string {
  return `Reorder: drop to place this track at position ${ins + 1} of ${trackCount}`;
}

export function trackMovedText(ins: number): string {
  return `Track moved to position ${ins + 1}`;
}
