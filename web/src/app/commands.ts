// The editor's command layer: the dispatcher of the eleven named commands that
// the native menu, the buttons, the shortcut keys and the automation object
// share, and the clip commands that act at the playhead. Each edit checks what
// it needs and stops with a status text before changing anything, takes one
// undo step, and ends in afterEdit.
import { canTrimHead, placeDuplicate, removeClip, splitClip, trimHead } from '../model/edit';
import { nextId } from '../model/ids';
import { minClipLength } from '../model/time';
import { afterEdit, pushUndo, redoEdit, undoEdit } from '../editor/history';
import { hooks } from '../editor/hooks';
import { findClip, selectedClip, targetTrackId } from '../editor/session';
import { state } from '../editor/state';
import { byId, setStatus } from '../editor/status';
import { formatTime } from '../editor/text';
import { addTrack, deleteTrack, moveTrackDown, moveTrackUp, swapTracks } from '../editor/tracks';

export const commandNames = [
  'undo',
  'redo',
  'new-track',
  'track-delete',
  'track-up',
  'track-down',
  'track-swap-next',
  'clip-split',
  'clip-duplicate',
  'clip-delete',
  'snap',
] as const;

export type CommandName = (typeof commandNames)[number];

export function isCommandName(name: unknown): name is CommandName {
  return (commandNames as readonly unknown[]).includes(name);
}

/** True while a dialog sheet is open: the keys and the menu's commands stay quiet then. */
export function sheetIsOpen(): boolean {
  return document.querySelector('.qrvl-overlay') !== null;
}

/**
 * True when the focused element is a form field other than a range slider.
 * A focused checkbox counts: undo, redo and Command-D leave it its own keys.
 */
export function isTextEditing(): boolean {
  const el = document.activeElement;
  if (!(el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement)) {
    return false;
  }
  return el.type !== 'range';
}

/**
 * True when the command is undo or redo and a focused field takes it as its
 * own: it then undoes the field's typing, never a session edit, sheet or not.
 */
export function isFieldCommand(name: string): boolean {
  return (name === 'undo' || name === 'redo') && isTextEditing();
}

/** Carries out a named command; any other name does nothing and shows nothing. */
export async function command(name: string): Promise<void> {
  if (!isCommandName(name)) return;
  const target = targetTrackId();
  switch (name) {
    case 'undo':
      if (isFieldCommand(name)) document.execCommand('undo');
      else undoEdit();
      return;
    case 'redo':
      if (isFieldCommand(name)) document.execCommand('redo');
      else redoEdit();
      return;
    case 'new-track': {
      pushUndo();
      const track = addTrack();
      state.selTrack = track.id;
      hooks.render();
      return;
    }
    case 'track-delete':
      await deleteTrack(target);
      return;
    case 'track-up':
      moveTrackUp(target);
      return;
    case 'track-down':
      moveTrackDown(target);
      return;
    case 'track-swap-next': {
      const index = state.tracks.findIndex((t) => t.id === target);
      const below = index < 0 ? undefined : state.tracks[index + 1];
      if (!below) {
        setStatus('Select a track that has a track below it');
        return;
      }
      swapTracks(target, below.id);
      return;
    }
    case 'clip-split':
      splitAtPlayhead();
      return;
    case 'clip-duplicate':
      duplicateClip();
      return;
    case 'clip-delete':
      if (!selectedClip().clip) {
        setStatus('Select a clip first');
        return;
      }
      await deleteSelection();
      return;
    case 'snap':
      setSnap(!state.snapOn);
      return;
    default: {
      const unknown: never = name;
      throw new Error(`Unhandled command ${String(unknown)}`);
    }
  }
}

/** Splits the selected clip at the playhead and selects the right piece. */
export function splitAtPlayhead(): void {
  const { track, clip } = selectedClip();
  if (!track || !clip) return;
  const at = state.cursor;
  const into = at - clip.start;
  if (into <= minClipLength || into >= clip.duration - minClipLength) {
    setStatus('Place the playhead inside the selected clip');
    return;
  }
  pushUndo();
  const pieces = splitClip(state.tracks, track.id, clip.id, at, nextId());
  if (pieces) {
    state.selected = { tid: track.id, cid: pieces.right };
    setStatus(`Cut at ${formatTime(at)} · the right half is selected`);
  }
  afterEdit();
}

/** Timeline pixels kept clear at the right edge before a new copy scrolls into view. */
const copyRightMarginPx = 260;
/** Where a copy that had to be scrolled to lands, from the left edge, px. */
const copyLeftInsetPx = 120;

/**
 * The scroll offset that brings a copy starting at xPx into view, or null when
 * it is already in view and the view should stay.
 */
export function copyScrollLeft(xPx: number, scrollLeftPx: number, clientWidthPx: number): number | null {
  if (xPx < scrollLeftPx || xPx > scrollLeftPx + clientWidthPx - copyRightMarginPx) {
    return Math.max(0, xPx - copyLeftInsetPx);
  }
  return null;
}

/** Places a copy of the selected clip right after it, selects it and scrolls it into view. */
export function duplicateClip(): void {
  const { track, clip } = selectedClip();
  if (!track || !clip) {
    setStatus('Select a clip to duplicate');
    return;
  }
  pushUndo();
  // The clip was just found, so neither lookup can miss.
  const ref = placeDuplicate(state.tracks, track.id, clip.id, nextId())!;
  const copy = findClip(ref.tid, ref.cid).clip!;
  state.selected = ref;
  state.selTrack = ref.tid;
  setStatus(`Copy placed right after the original at ${formatTime(copy.start)} · drag it anywhere`);
  afterEdit();
  const timeline = byId('tracks');
  if (!timeline) return;
  const left = copyScrollLeft(copy.start * state.zoom, timeline.scrollLeft, timeline.clientWidth);
  if (left !== null) timeline.scrollLeft = left;
}

/** Cuts the selected clip's head off up to the playhead. */
export function trimLeftToPlayhead(): void {
  const { clip } = selectedClip();
  if (!clip) return;
  if (!canTrimHead(clip, state.cursor)) {
    setStatus('Place playhead within clip for trim');
    return;
  }
  pushUndo();
  trimHead(clip, state.cursor);
  afterEdit();
}

/**
 * Deletes the selected clip without asking; with no clip selected, the
 * selected track (which asks first when it holds clips).
 */
export async function deleteSelection(): Promise<void> {
  const { track, clip } = selectedClip();
  if (track && clip) {
    pushUndo();
    removeClip(state.tracks, track.id, clip.id);
    state.selected = null;
    afterEdit();
    return;
  }
  if (state.selTrack !== null) await deleteTrack(state.selTrack);
}

/** Switches snapping and shows it on the snap button. Not undoable. */
export function setSnap(on: boolean): void {
  state.snapOn = on;
  const button = byId('snap');
  if (button) {
    button.classList.toggle('on', on);
    button.textContent = `⌁ Snap: ${on ? 'On' : 'Off'}`;
  }
  setStatus(
    on
      ? 'Snap on: clips lock to other clip edges, the playhead and the grid (hold ⌥ to move freely)'
      : 'Snap off: clips move freely',
  );
}
