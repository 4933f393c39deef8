// The page's one editor state. Every Part reads and changes the session
// through this object; rendering reads it and never changes records.
import type { ClipRef, Track } from '../model/types';
import type { LiveGraph, MasterChain, ParamLogEntry } from '../audio/types';
import type { ClipDrag, TrackDrag } from '../timeline/dragTypes';

export interface UndoSnapshot {
  tracks: Track[];
  cursor: number;
  selected: ClipRef | null;
  selTrack: number | null;
}

export interface EditorState {
  tracks: Track[];
  selected: ClipRef | null;
  selTrack: number | null;
  /** The playhead, seconds, never negative. */
  cursor: number;
  /** Pixels per second. */
  zoom: number;
  snapOn: boolean;
  sessionName: string;
  /** Oldest first, at most 60. */
  undoStack: UndoSnapshot[];
  /** Most recently undone last. */
  redoStack: UndoSnapshot[];

  // Playback
  playing: boolean;
  /** The one live audio context, created on first use. */
  ctx: AudioContext | null;
  timeOrigin: number;
  paramLog: ParamLogEntry[];
  frameRequest: number | null;
  liveSources: AudioBufferSourceNode[];
  liveNodes: AudioNode[];
  liveGraph: LiveGraph | null;
  leftAnalyser: AnalyserNode | null;
  rightAnalyser: AnalyserNode | null;

  // Master
  liveChain: MasterChain | null;
  lowGainDb: number;
  highGainDb: number;
  compPercent: number;
  limiterOn: boolean;
  masterLevel: number;

  // Recording
  recorder: MediaRecorder | null;
  recordedChunks: Blob[];
  isRecording: boolean;

  // Pointer editing
  clipDrag: ClipDrag | null;
  trackDrag: TrackDrag | null;
}

export function initialState(): EditorState {
  return {
    tracks: [],
    selected: null,
    selTrack: null,
    cursor: 0,
    zoom: 80,
    snapOn: true,
    sessionName: 'Untitled Session',
    undoStack: [],
    redoStack: [],

    playing: false,
    ctx: null,
    timeOrigin: 0,
    paramLog: [],
    frameRequest: null,
    liveSources: [],
    liveNodes: [],
    liveGraph: null,
    leftAnalyser: null,
    rightAnalyser: null,

    liveChain: null,
    lowGainDb: 0,
    highGainDb: 0,
    compPercent: 40,
    limiterOn: true,
    masterLevel: 1,

    recorder: null,
    recordedChunks: [],
    isRecording: false,

    clipDrag: null,
    trackDrag: null,
  };
}

export const state: EditorState = initialState();

/** Puts the state back to a fresh page's; for tests only (the id counter is not part of it). */
export function resetState(): void {
  Object.assign(state, initialState());
}
