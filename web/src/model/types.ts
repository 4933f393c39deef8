// The session's records. Field order matters: the session manifest writes
// tracks and clips in exactly this order.

/** Seconds on the timeline or in a source, double precision. */
export type Seconds = number;
/** A linear level factor (1 = unchanged). */
export type Gain = number;

export interface Clip {
  id: number;
  name: string;
  /** Decoded source audio, shared by copies, split pieces and undo snapshots; never saved. */
  buffer: AudioBuffer | null;
  start: Seconds;
  offset: Seconds;
  duration: Seconds;
  gain: Gain;
  fadeIn: Seconds;
  fadeOut: Seconds;
  /** Always false; written to the manifest, never read. */
  reverse: boolean;
}

export interface Track {
  id: number;
  name: string;
  /** Palette colour, #rrggbb. */
  color: string;
  mute: boolean;
  solo: boolean;
  gain: Gain;
  /** Stereo position, -1 (left) to 1 (right). */
  pan: number;
  clips: Clip[];
}

export interface ClipRef {
  tid: number;
  cid: number;
}

/** One clip sound of a playback plan. */
export interface PlanEntry {
  tid: number;
  cid: number;
  when: Seconds;
  offset: Seconds;
  length: Seconds;
  into: Seconds;
  fadeIn: Seconds;
  fadeOut: Seconds;
  startGain: number;
}

export interface SnapResult {
  start: Seconds;
  snapped: 'edge' | 'grid' | null;
}
