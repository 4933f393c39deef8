// The right-hand panels: the Clip Inspector (the selected clip) and the Track
// Mixer (the target track). Both bodies are rebuilt by every render, and each
// build binds its own controls to the records it shows.
//
// One gesture is one undo step. The build's gesture marker names the control
// whose gesture has already taken its step: a slider takes it at its first
// input, a field at its change, and every change clears the marker. Level
// sliders are heard while they move; they never re-plan playback.
import { smoothParam } from '../audio/smoothing';
import { afterEdit, pushUndo } from '../editor/history';
import { hooks } from '../editor/hooks';
import { findClip, selectedClip, targetTrackId } from '../editor/session';
import { state } from '../editor/state';
import { byId } from '../editor/status';
import { deleteTrack, moveTrackDown, moveTrackUp, swapTracks } from '../editor/tracks';
import { exportSampleRate, maxExportFrames } from '../io/wav';
import { removeClip } from '../model/edit';
import { findTrack } from '../model/lookup';
import type { Clip, Seconds, Track } from '../model/types';
import { clipInspectorMarkup, noClipMarkup, noTrackMarkup, trackMixerMarkup } from './markup';

/** Receives the control's value as the platform reports it (text). */
type ValueAction = (value: string) => void;

let gestureMarker: string | null = null;

/**
 * The latest start the entry takes: the longest mix a WAV file holds. Beyond
 * it nothing could be exported, and a lane that long (a ruler label per step
 * from zero) would hang the page at the next render.
 */
export const latestStartEntry: Seconds = maxExportFrames / exportSampleRate;

/** A start entry in seconds: empty or not a number reads as 0, negative becomes 0, never past `latestStartEntry`; never rounded. */
function startFromEntry(text: string): Seconds {
  const value = Number(text);
  return Number.isFinite(value) ? Math.min(latestStartEntry, Math.max(0, value)) : 0;
}

function panelBodies(): HTMLElement[] {
  return [byId('inspector'), byId('trackInspector')].filter((el): el is HTMLElement => el !== null);
}

function panelElement<T extends HTMLElement>(id: string): T | null {
  const el = byId<T>(id);
  return el && panelBodies().some((body) => body.contains(el)) ? el : null;
}

/**
 * Binds one control of the current build. `commit` writes the value when a
 * gesture ends; `live`, for level sliders only, writes it and makes it heard
 * while the gesture lasts.
 */
export function bindControl(id: string, commit: ValueAction, live?: ValueAction): void {
  const control = panelElement<HTMLInputElement>(id);
  if (!control) return;
  if (live) {
    control.addEventListener('input', () => {
      if (gestureMarker !== id) {
        pushUndo();
        gestureMarker = id;
      }
      live(control.value);
    });
  }
  control.addEventListener('change', () => {
    if (gestureMarker !== id) pushUndo();
    gestureMarker = null;
    commit(control.value);
    if (live) {
      live(control.value);
      hooks.render();
    } else {
      afterEdit();
    }
  });
}

function onClick(id: string, action: () => void): void {
  panelElement(id)?.addEventListener('click', action);
}

/** The mixer's track: the target track, else the selected clip's track, else none. */
function mixerTrack(): Track | null {
  const tid = targetTrackId();
  return (tid === null ? null : findTrack(state.tracks, tid)) ?? selectedClip().track;
}

/** Asks first; the clip is looked up again when the answer comes, as the session may have moved on. */
async function deleteClipAfterQuestion(tid: number, cid: number): Promise<void> {
  const yes = await hooks.confirm('Delete selected clip?', { ok: 'Delete', danger: true }).catch(() => false);
  if (yes !== true) return;
  if (!findClip(tid, cid).clip) return;
  pushUndo();
  removeClip(state.tracks, tid, cid);
  if (state.selected?.cid === cid) state.selected = null;
  afterEdit();
}

function bindClip(track: Track, clip: Clip): void {
  bindControl('clipStart', (v) => {
    clip.start = startFromEntry(v);
  });
  const setGain: ValueAction = (v) => {
    clip.gain = Number(v);
  };
  bindControl('clipGain', setGain, (v) => {
    setGain(v);
    smoothParam(state.liveGraph?.lv.get(clip.id)?.gain, clip.gain, `clip ${clip.id} gain`);
  });
  bindControl('fadeIn', (v) => {
    clip.fadeIn = Number(v);
  });
  bindControl('fadeOut', (v) => {
    clip.fadeOut = Number(v);
  });
  onClick('deleteClip', () => void deleteClipAfterQuestion(track.id, clip.id));
}

function bindTrack(track: Track): void {
  bindControl('trackName', (v) => {
    if (v !== '') track.name = v;
  });
  const setVolume: ValueAction = (v) => {
    track.gain = Number(v);
  };
  bindControl('trackGain', setVolume, (v) => {
    setVolume(v);
    hooks.applyTrackLevels();
  });
  const setPan: ValueAction = (v) => {
    track.pan = Number(v);
  };
  bindControl('trackPan', setPan, (v) => {
    setPan(v);
    smoothParam(state.liveGraph?.bus.get(track.id)?.pan.pan, track.pan, `track ${track.id} pan`);
  });
  onClick('tUp', () => moveTrackUp(track.id));
  onClick('tDown', () => moveTrackDown(track.id));
  onClick('tSwap', () => {
    const choice = panelElement<HTMLSelectElement>('swapWith');
    if (choice) swapTracks(track.id, Number(choice.value));
  });
  onClick('tDelete', () => void deleteTrack(track.id));
}

/** Rebuilds both panel bodies from the editor state; `render` calls it last. */
export function renderInspector(): void {
  const { track: clipTrack, clip } = selectedClip();
  const shownClip = clipTrack && clip ? { track: clipTrack, clip } : null;
  const track = mixerTrack();
  const inspector = byId('inspector');
  if (inspector) inspector.innerHTML = shownClip ? clipInspectorMarkup(shownClip.track, shownClip.clip) : noClipMarkup;
  const mixer = byId('trackInspector');
  if (mixer) mixer.innerHTML = track ? trackMixerMarkup(track, state.tracks) : noTrackMarkup;
  gestureMarker = null;
  if (shownClip) bindClip(shownClip.track, shownClip.clip);
  if (track) bindTrack(track);
}
