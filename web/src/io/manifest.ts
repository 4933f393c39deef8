// The session manifest: a JSON description of the tracks and clips without
// their audio, written by Save Project and never read back. Pure.
//
// The text layout is fixed byte for byte: members in record order, two-space
// indentation, "[]" on its key's line, shortest round-trip numbers, null for
// non-finite numbers, only the escapes JSON demands (lone surrogates as
// lower-case \u escapes), UTF-8 without a byte-order mark, no final newline.
// That is exactly what the language's own JSON writer produces with an indent
// of 2, so the work here is building the objects in the right member order.
import type { Track } from '../model/types';

export const manifestNote = 'Session manifest only. Keep your original audio files; reimport to restore waveforms.';

export interface ManifestClip {
  id: number;
  name: string;
  start: number;
  offset: number;
  duration: number;
  gain: number;
  fadeIn: number;
  fadeOut: number;
  reverse: boolean;
}

export interface ManifestTrack {
  id: number;
  name: string;
  color: string;
  mute: boolean;
  solo: boolean;
  gain: number;
  pan: number;
  clips: ManifestClip[];
}

export interface SessionManifest {
  name: string;
  tracks: ManifestTrack[];
  note: string;
}

/** The manifest of a session; copies every field but the audio, in the manifest's member order. */
export function buildManifest(name: string, tracks: readonly Track[]): SessionManifest {
  return {
    name,
    tracks: tracks.map((t) => ({
      id: t.id,
      name: t.name,
      color: t.color,
      mute: t.mute,
      solo: t.solo,
      gain: t.gain,
      pan: t.pan,
      clips: t.clips.map((c) => ({
        id: c.id,
        name: c.name,
        start: c.start,
        offset: c.offset,
        duration: c.duration,
        gain: c.gain,
        fadeIn: c.fadeIn,
        fadeOut: c.fadeOut,
        reverse: c.reverse,
      })),
    })),
    note: manifestNote,
  };
}

export function manifestText(manifest: SessionManifest): string {
  return JSON.stringify(manifest, null, 2);
}

/** The file's bytes: UTF-8, no byte-order mark. */
export function manifestBytes(manifest: SessionManifest): Uint8Array<ArrayBuffer> {
  return new TextEncoder().encode(manifestText(manifest));
}
