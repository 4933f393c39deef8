// Record builders for tests: a test states only the fields that matter.
import { nextId } from './ids';
import type { Clip, Track } from './types';

/** A stand-in for decoded audio with only a length. */
export function fakeBuffer(duration: number): AudioBuffer {
  return { duration, numberOfChannels: 1, sampleRate: 44100, length: Math.round(duration * 44100) } as AudioBuffer;
}

export function makeClip(fields: Partial<Clip> = {}): Clip {
  return {
    id: fields.id ?? nextId(),
    name: 'Clip',
    buffer: null,
    start: 0,
    offset: 0,
    duration: 1,
    gain: 1,
    fadeIn: 0,
    fadeOut: 0,
    reverse: false,
    ...fields,
  };
}

export function makeTrack(fields: Partial<Track> = {}, clips: Partial<Clip>[] = []): Track {
  return {
    id: fields.id ?? nextId(),
    name: 'Audio 1',
    color: '#f3a44b',
    mute: false,
    solo: false,
    gain: 1,
    pan: 0,
    clips: clips.map(makeClip),
    ...fields,
  };
}
