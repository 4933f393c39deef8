// Audio entering the session: files from the picker or a drop, recorded takes,
// and decoded buffers handed in by a script. Each decoded file is one undo
// step and one clip at the playhead, on a new track unless the import names a
// target track. Imports only render: a running playback hears the new clip
// from its next re-plan.
import { withAudioContext } from '../audio/context';
import { pushUndo } from '../editor/history';
import { hooks } from '../editor/hooks';
import { state } from '../editor/state';
import { byId, setStatus } from '../editor/status';
import { formatTime } from '../editor/text';
import { addTrack } from '../editor/tracks';
import { nextId } from '../model/ids';
import { findTrack } from '../model/lookup';
import type { Clip, Track } from '../model/types';
import { decodeWavInPieces } from './pieceDecode';
import { releaseBuffer } from './release';

/** A file name less its extension: "take.final.wav" → "take.final"; "a." and "noext" stay whole. */
export function clipNameFromFile(fileName: string): string {
  return fileName.replace(/\.[^.]+$/, '');
}

/** "Loaded take.wav · 00:03.5 · 2 ch · 48 kHz". */
export function loadedText(fileName: string, buffer: AudioBuffer): string {
  const seconds = buffer.length / buffer.sampleRate;
  return `Loaded ${fileName} · ${formatTime(seconds)} · ${buffer.numberOfChannels} ch · ${buffer.sampleRate / 1000} kHz`;
}

function newClip(name: string, buffer: AudioBuffer, start: number): Clip {
  return {
    id: nextId(),
    name,
    buffer,
    start,
    offset: 0,
    duration: buffer.length / buffer.sampleRate,
    gain: 1,
    fadeIn: 0,
    fadeOut: 0,
    reverse: false,
  };
}

function hasAnyClip(tracks: readonly Track[]): boolean {
  return tracks.some((track) => track.clips.length > 0);
}

/** The file's bytes read at once and decoded by the engine in one call: the way for every file not decoded in pieces. */
async function decodeWhole(ctx: BaseAudioContext, file: File): Promise<AudioBuffer> {
  const bytes = await file.arrayBuffer();
  // WebKit's decoder never settles on no bytes at all (an empty file, or a
  // take the recorder delivered nothing for), and answers a header without
  // frames with an empty buffer; neither holds audio to make a clip of.
  if (bytes.byteLength === 0) throw new Error('no audio data');
  const buffer = await ctx.decodeAudioData(bytes);
  // Decoded, the file's bytes are needed no more; WebKit's decoder leaves
  // them with the page rather than detach them, so they would wait for the
  // next garbage collection.
  releaseBuffer(bytes);
  return buffer;
}

/**
 * Decodes the files one after another on the live context, holding it open
 * meanwhile, and adds each as a clip at the playhead. A file that fails is
 * reported and skipped, changing nothing. An import into a session without
 * clips ends by fitting the view. Resolves with the clips it made.
 */
export function importFiles(files: Iterable<File> | ArrayLike<File>, target: number | null = null): Promise<Clip[]> {
  return withAudioContext(async (ctx) => {
    const wasEmpty = !hasAnyClip(state.tracks);
    const made: Clip[] = [];
    for (const file of Array.from(files)) {
      setStatus(`Decoding ${file.name}…`);
      let buffer: AudioBuffer;
      try {
        buffer = (await decodeWavInPieces(ctx, file)) ?? (await decodeWhole(ctx, file));
        if (buffer.length === 0) throw new Error('no audio frames');
      } catch {
        setStatus(`Could not decode ${file.name}`);
        continue;
      }
      pushUndo();
      // The target may have been deleted while this file decoded; then it gets a track of its own.
      const track = (target === null ? null : findTrack(state.tracks, target)) ?? addTrack();
      const clip = newClip(clipNameFromFile(file.name), buffer, state.cursor);
      track.clips.push(clip);
      made.push(clip);
      state.selected = { tid: track.id, cid: clip.id };
      setStatus(loadedText(file.name, buffer));
      hooks.render();
    }
    if (wasEmpty && hasAnyClip(state.tracks)) hooks.zoomToFit();
    return made;
  });
}

/**
 * Presses of the import controls so far. An import started from the picker
 * leaves the picker's target alone once a later press has aimed it anew.
 */
let importPresses = 0;

/** Opens the file picker; its files go into the track `target`, or into new tracks. */
export function chooseFiles(target: number | null = null): void {
  const picker = byId<HTMLInputElement>('files');
  if (!picker) return;
  importPresses++;
  if (target === null) delete picker.dataset.track;
  else picker.dataset.track = String(target);
  picker.click();
}

/**
 * The picker's change: import what was chosen into the target read now, then
 * make the same choice report a change again and drop the target, unless a
 * press while this import ran set the target of a newer pick.
 */
export async function importChosenFiles(): Promise<void> {
  const picker = byId<HTMLInputElement>('files');
  if (!picker) return;
  const raw = picker.dataset.track;
  const target = raw ? Number(raw) : null;
  const pressesBefore = importPresses;
  await importFiles(Array.from(picker.files ?? []), target);
  picker.value = '';
  if (importPresses === pressesBefore) delete picker.dataset.track;
}

/** Lets anything be dropped anywhere on the window. */
export function allowDrop(event: DragEvent): void {
  event.preventDefault();
}

/** Dropped files go into new tracks, unfiltered; a drop without files does nothing. */
export function importDropped(event: DragEvent): void {
  event.preventDefault();
  const files = event.dataTransfer?.files;
  if (files && files.length > 0) void importFiles(Array.from(files));
}

export interface IngestRecord {
  name: string;
  buffer: AudioBuffer;
}

/** Scripted import of decoded buffers: a new track per record, its clip at 0 s; no undo step, selection or status. */
export function ingestBuffers(records: readonly IngestRecord[]): void {
  for (const { name, buffer } of records) addTrack().clips.push(newClip(name, buffer, 0));
  hooks.render();
}
