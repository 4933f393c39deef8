// The clip gesture. A press selects the clip; dragging its body moves it in
// time and onto another track; dragging a handle trims that edge. During the
// drag only the pressed element, the lanes' drag classes and the status line
// change; the records change once, at the release, as one undo step.
//
// A drag ends at its release, on Escape, on a pointer cancel, or when a
// re-render replaces its element: that element no longer receives the
// release, so the drag is dropped then and commits nothing.
import { afterEdit, pushUndo } from '../editor/history';
import { hooks } from '../editor/hooks';
import { findClip } from '../editor/session';
import { state } from '../editor/state';
import { byId, setStatus } from '../editor/status';
import { moveClip, trimClip } from '../model/edit';
import { findTrack } from '../model/lookup';
import { gridStep, snapTargets } from '../model/snap';
import type { Clip } from '../model/types';
import {
  dragCancelledText,
  moveStart,
  movedText,
  moveText,
  passedClipThreshold,
  snapEdge,
  snapRadius,
  trimmedText,
  trimText,
  type SnapContext,
  unknownDrag,
} from './dragRules';
import type { ClipDrag } from './dragTypes';
import { capturePointer, forgetPreview, releasePointer, retirePreview, showPreview, watchDetach } from './gesture';

let stopWatch: (() => void) | null = null;

function unwatch(): void {
  stopWatch?.();
  stopWatch = null;
}

/** Pointer-down on a clip element: starts a press that may become a move or a trim. */
export function beginClipDrag(event: PointerEvent, node: HTMLElement): void {
  if (event.button !== 0) return;
  const tid = Number(node.dataset.track);
  const cid = Number(node.dataset.clip);
  const { clip } = findClip(tid, cid);
  const area = node.closest<HTMLElement>('.wavearea');
  if (!clip || !area) return;
  const handle = event.target instanceof Element ? event.target.closest<HTMLElement>('.handle') : null;
  event.preventDefault();
  event.stopPropagation();

  const fields = {
    tid,
    cid,
    node,
    area,
    x0: event.clientX,
    y0: event.clientY,
    start0: clip.start,
    dur0: clip.duration,
    off0: clip.offset,
    moved: false,
    toTid: tid,
    start: clip.start,
    trim: null,
    pid: event.pointerId,
  };
  const drag: ClipDrag =
    handle && node.contains(handle)
      ? { kind: 'trim', side: handle.dataset.side === 'left' ? 'left' : 'right', ...fields }
      : { kind: 'move', side: null, ...fields };

  unwatch();
  forgetPreview();
  state.clipDrag = drag;
  capturePointer(node, drag.pid);
  node.onpointermove = clipDragMove;
  node.onpointerup = endClipDrag;
  node.onpointercancel = cancelClipDrag;
  stopWatch = watchDetach(node, () => {
    if (state.clipDrag !== drag) return;
    stopWatch = null;
    state.clipDrag = null;
    retirePreview();
  });
}

/** Pointer move of a pressed clip: passes the threshold, then previews the move or trim. */
export function clipDragMove(event: PointerEvent): void {
  const drag = state.clipDrag;
  if (!drag) return;
  const { clip } = findClip(drag.tid, drag.cid);
  if (!clip) return;
  const dx = event.clientX - drag.x0;
  const dy = event.clientY - drag.y0;
  if (!drag.moved) {
    if (!passedClipThreshold(dx, dy)) return;
    drag.moved = true;
    drag.node.classList.add('dragging');
    drag.area.classList.add('dragsrc');
  }
  // Option is read from every event, so pressing or releasing it acts at the next movement.
  const snap: SnapContext | null =
    state.snapOn && !event.altKey
      ? {
          targets: snapTargets(state.tracks, drag.cid, state.cursor),
          grid: gridStep(state.zoom),
          radius: snapRadius(state.zoom),
        }
      : null;
  switch (drag.kind) {
    case 'move':
      previewMove(drag, clip, event, dx, snap);
      break;
    case 'trim':
      previewTrim(drag, clip, dx, snap);
      break;
    default:
      return unknownDrag(drag);
  }
}

function previewMove(drag: ClipDrag, clip: Clip, event: PointerEvent, dx: number, snap: SnapContext | null): void {
  const preview = moveStart(drag.start0 + dx / state.zoom, drag.dur0, snap);
  drag.start = preview.start;
  // The dragged clip ignores the pointer while it carries `dragging`, so this sees what lies beneath it.
  const row = document.elementFromPoint(event.clientX, event.clientY)?.closest<HTMLElement>('.track[data-track]');
  if (row) drag.toTid = Number(row.dataset.track);

  const lanes = Array.from(byId('tracks')?.querySelectorAll<HTMLElement>('.wavearea') ?? []);
  const target = lanes.find((lane) => Number(lane.dataset.track) === drag.toTid) ?? drag.area;
  for (const lane of lanes) lane.classList.toggle('droptarget', lane === target && target !== drag.area);
  const shiftPx = target.getBoundingClientRect().top - drag.area.getBoundingClientRect().top;
  drag.node.style.left = `${drag.start * state.zoom}px`;
  drag.node.style.transform = `translateY(${shiftPx}px)`;
  showPreview(moveText(clip.name, findTrack(state.tracks, drag.toTid)?.name ?? '', preview));
}

function previewTrim(
  drag: Extract<ClipDrag, { kind: 'trim' }>,
  clip: Clip,
  dx: number,
  snap: SnapContext | null,
): void {
  const copy: Clip = { ...clip, start: drag.start0, duration: drag.dur0, offset: drag.off0 };
  const edge = (drag.side === 'left' ? drag.start0 : drag.start0 + drag.dur0) + dx / state.zoom;
  trimClip(copy, drag.side, snap ? snapEdge(edge, snap) : edge, clip.buffer?.duration ?? null);
  drag.trim = copy;
  drag.node.style.left = `${copy.start * state.zoom}px`;
  drag.node.style.width = `${copy.duration * state.zoom}px`;
  showPreview(trimText(drag.side, copy));
}

/** Pointer up: a press selects the clip; a drag commits as one undo step. */
export function endClipDrag(): void {
  const drag = state.clipDrag;
  if (!drag) return;
  releasePointer(drag.node, drag.pid);
  unwatch();
  const { clip } = findClip(drag.tid, drag.cid);
  if (!drag.moved && clip) {
    state.clipDrag = null;
    state.selected = { tid: drag.tid, cid: drag.cid };
    state.selTrack = drag.tid;
    hooks.render();
    return;
  }
  if (!clip || !commit(drag, clip)) {
    // The clip or its target track went away during the drag: nothing to commit.
    state.clipDrag = null;
    retirePreview();
    hooks.render();
    return;
  }
  // The platform delivers a click after this release; the drag stays recorded
  // until that click has been dispatched, so the lane ignores it.
  setTimeout(() => {
    if (state.clipDrag === drag) state.clipDrag = null;
  }, 0);
  afterEdit();
}

/** Writes the drag into the records after one undo step; false when it has nowhere to go. */
function commit(drag: ClipDrag, clip: Clip): boolean {
  switch (drag.kind) {
    case 'move': {
      const target = findTrack(state.tracks, drag.toTid);
      if (!target) return false;
      pushUndo();
      const ref = moveClip(state.tracks, drag.tid, drag.cid, drag.toTid, drag.start);
      state.selected = ref;
      if (ref) state.selTrack = ref.tid;
      setStatus(movedText(target.name, drag.start));
      return true;
    }
    case 'trim': {
      const copy = drag.trim;
      if (!copy) return false;
      pushUndo();
      clip.start = copy.start;
      clip.offset = copy.offset;
      clip.duration = copy.duration;
      clip.fadeIn = copy.fadeIn;
      clip.fadeOut = copy.fadeOut;
      state.selected = { tid: drag.tid, cid: drag.cid };
      state.selTrack = drag.tid;
      setStatus(trimmedText(clip));
      return true;
    }
    default:
      return unknownDrag(drag);
  }
}

/** Escape or a pointer cancel: the drag ends, nothing changes, "Drag cancelled". */
export function cancelClipDrag(): void {
  const drag = state.clipDrag;
  if (!drag) return;
  // A committed drag waits, detached by its own re-render, only for the
  // click that follows its release: it is no longer there to cancel.
  if (!drag.node.isConnected) return;
  releasePointer(drag.node, drag.pid);
  unwatch();
  state.clipDrag = null;
  hooks.render();
  setStatus(dragCancelledText);
}
