// The automation object, window.__qrvlAudio: scripted control of the editor
// without pointer or keyboard. It holds no state of its own; every member
// reads or acts on the editor state at the moment of the call, and arguments
// are not checked beyond what the operations it calls do themselves.
import { liveState, type LiveState } from '../audio/master';
import { play, stop } from '../audio/transport';
import { state } from '../editor/state';
import { ingestBuffers, type IngestRecord } from '../io/import';
import { planPlayback } from '../model/mix';
import type { PlanEntry, Seconds, Track } from '../model/types';
import { paintVisibleTiles } from '../timeline/paint';
import { render } from '../timeline/render';
import { zoomToFit } from '../timeline/view';
import { clampZoom } from '../timeline/zoom';
import { command } from './commands';

export interface QrvlAudio {
  /** The editor's own track list, not a copy: changes bypass undo and show at the next render. */
  readonly tracks: Track[];
  /** Each record becomes one clip at 0 s on a new track; no undo step, selection or status. */
  ingestBuffers(records: readonly IngestRecord[]): void;
  /** Any value: it is held in range, and what is not a finite number becomes 80 px/s. */
  setZoom(zoom: unknown): void;
  zoomToFit(): void;
  /** Pixels per second. */
  readonly zoom: number;
  paint(): void;
  /** The play/stop toggle. */
  play(): void;
  stop(): void;
  command(name: string): Promise<void>;
  readonly playing: boolean;
  liveState(): LiveState | null;
  /** The export's view of the plan: muted and soloed-out tracks are left out. */
  plan(from?: Seconds): PlanEntry[];
}

declare global {
  interface Window {
    __qrvlAudio?: QrvlAudio;
  }
}

export function automationObject(): QrvlAudio {
  return {
    get tracks() {
      return state.tracks;
    },
    ingestBuffers(records) {
      ingestBuffers(records);
    },
    setZoom(zoom) {
      state.zoom = clampZoom(zoom);
      render();
    },
    zoomToFit() {
      zoomToFit();
    },
    get zoom() {
      return state.zoom;
    },
    paint() {
      paintVisibleTiles();
    },
    play() {
      play();
    },
    stop() {
      stop();
    },
    command(name) {
      return command(name);
    },
    get playing() {
      return state.playing;
    },
    liveState() {
      return liveState();
    },
    plan(from = 0) {
      return planPlayback(state.tracks, from);
    },
  };
}

/** The last step of the page's start. */
export function publishAutomation(): void {
  window.__qrvlAudio = automationObject();
}
