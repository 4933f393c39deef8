// The track-header gesture. A press selects the track; dragging the header up
// or down previews where the track would land among the other rows, and the
// release moves it there as one undo step. Escape leaves a header drag alone;
// a pointer cancel ends it without a change, and so does a re-render that
// replaces the header (the replaced header would never see the release).
import { pushUndo } from '../editor/history';
import { hooks } from '../editor/hooks';
import { state } from '../editor/state';
import { byId, setStatus } from '../editor/status';
import { moveItem } from '../model/trackList';
import {
  dragCancelledText,
  dropMarker,
  insertionIndex,
  passedHeaderThreshold,
  reorderText,
  trackMovedText,
} from './dragRules';
import type { TrackDrag } from './dragTypes';
import { capturePointer, forgetPreview, releasePointer, retirePreview, showPreview, watchDetach } from './gesture';

let stopWatch: (() => void) | null = null;

function unwatch(): void {
  stopWatch?.();
  stopWatch = null;
}

/** Takes the header drag out of the state, with its capture and its watch. */
function takeDrag(): TrackDrag | null {
  const drag = state.trackDrag;
  state.trackDrag = null;
  unwatch();
  if (drag) releasePointer(drag.node, drag.pid);
  return drag;
}

/** Pointer-down on a track header; its own buttons keep their presses. */
export function beginTrackDrag(event: PointerEvent, node: HTMLElement): void {
  if (event.button !== 0) return;
  if (event.target instanceof Element && event.target.closest('button, input, select')) return;
  const drag: TrackDrag = {
    tid: Number(node.dataset.track),
    y0: event.clientY,
    moved: false,
    ins: null,
    node,
    pid: event.pointerId,
  };
  unwatch();
  forgetPreview();
  state.trackDrag = drag;
  capturePointer(node, drag.pid);
  node.onpointermove = trackDragMove;
  node.onpointerup = endTrackDrag;
  node.onpointercancel = cancelTrackDrag;
  stopWatch = watchDetach(node, () => {
    if (state.trackDrag !== drag) return;
    stopWatch = null;
    state.trackDrag = null;
    retirePreview();
  });
}

function trackDragMove(event: PointerEvent): void {
  const drag = state.trackDrag;
  if (!drag) return;
  if (!drag.moved && !passedHeaderThreshold(event.clientY - drag.y0)) return;
  drag.moved = true;

  const rows = Array.from(byId('tracks')?.querySelectorAll<HTMLElement>('.track') ?? []);
  for (const row of rows) row.classList.remove('drop-before', 'drop-after', 'hdragging');
  const isDragged = (row: HTMLElement) => Number(row.dataset.track) === drag.tid;
  const others = rows.filter((row) => !isDragged(row));
  const middles = others.map((row) => {
    const box = row.getBoundingClientRect();
    return box.top + box.height / 2;
  });
  drag.ins = insertionIndex(middles, event.clientY);

  rows.find(isDragged)?.classList.add('hdragging');
  const marker = dropMarker(drag.ins, others.length);
  if (marker) others[marker.row].classList.add(marker.side);
  showPreview(reorderText(drag.ins, state.tracks.length));
}

function endTrackDrag(): void {
  const drag = takeDrag();
  if (!drag) return;
  if (!drag.moved) {
    state.selTrack = drag.tid;
    if (state.selected && state.selected.tid !== drag.tid) state.selected = null;
    hooks.render();
    return;
  }
  const from = state.tracks.findIndex((track) => track.id === drag.tid);
  // A drop where the track already is, or of a track that is gone, changes nothing.
  if (drag.ins === null || from < 0 || drag.ins === from) {
    hooks.render();
    return;
  }
  pushUndo();
  state.tracks = moveItem(state.tracks, from, drag.ins);
  state.selTrack = drag.tid;
  setStatus(trackMovedText(drag.ins));
  hooks.render();
}

function cancelTrackDrag(): void {
  const drag = takeDrag();
  if (!drag?.moved) return;
  hooks.render();
  setStatus(dragCancelledText);
}
