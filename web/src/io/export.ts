// Export WAV and Save Project: each builds its whole file in memory, hands it
// to the app services' saveFile under the session's name and reports on the
// status line. Neither keeps state or changes the session; an export owns its
// offline context and master chain for one render only.
import { fileBlob } from '../app/fileBlob';
import { saveFile, shortSavedPath } from '../app/services';
import { buildMasterChain } from '../audio/master';
import { schedulePlayback, type ScheduledGraph } from '../audio/schedule';
import type { MasterChain } from '../audio/types';
import { state } from '../editor/state';
import { setStatus } from '../editor/status';
import { sessionEnd } from '../model/mix';
import type { Seconds, Track } from '../model/types';
import { buildManifest, manifestBytes } from './manifest';
import { encodeWav, exportChannels, exportFrames, exportRefusal, exportSampleRate } from './wav';

/** What the export needs from the audio engine and the app services. */
export interface ExportDeps {
  buildMasterChain(ctx: BaseAudioContext, destination: AudioNode): MasterChain;
  schedulePlayback(ctx: BaseAudioContext, destination: AudioNode, tracks: readonly Track[], from: Seconds): ScheduledGraph;
  saveFile(blob: Blob, name: string): Promise<string>;
}

/** The page's own audio engine and file hand-off. */
const pageDeps: ExportDeps = { buildMasterChain, schedulePlayback, saveFile };

/** A rejection as text: the host's message as it came, a platform error as "Name: message". */
export function failureText(reason: unknown): string {
  if (typeof reason === 'object' && reason !== null && 'name' in reason && 'message' in reason) {
    return `${String(reason.name)}: ${String(reason.message)}`;
  }
  return String(reason);
}

/** Renders the mix offline through a fresh master chain and saves it as "{session}.wav". */
export async function exportMix(deps: ExportDeps): Promise<void> {
  if (state.tracks.length === 0) return;
  setStatus('Rendering audio…');
  try {
    // Length, graph and master settings are all taken now, before the render
    // is awaited, so edits made while it renders do not reach the file.
    const frames = exportFrames(sessionEnd(state.tracks));
    const refusal = exportRefusal(frames);
    if (refusal) {
      setStatus(`Export failed: ${refusal}`);
      return;
    }
    const ctx = new OfflineAudioContext(exportChannels, frames, exportSampleRate);
    const chain = deps.buildMasterChain(ctx, ctx.destination);
    deps.schedulePlayback(ctx, chain.input, state.tracks, 0);
    const rendered = await ctx.startRendering();
    const bytes = encodeWav(rendered.getChannelData(0), rendered.getChannelData(1));
    // The name is read after the render: a rename meanwhile names the file.
    const path = await deps.saveFile(fileBlob(bytes, 'audio/wav'), `${state.sessionName}.wav`);
    setStatus(`WAV mix exported successfully · ${shortSavedPath(path)}`);
  } catch (reason) {
    setStatus(`Export failed: ${failureText(reason)}`);
  }
}

/** Saves the session manifest, as it stands at the press, as "{session}.quorvel.json". */
export async function saveSession(deps: Pick<ExportDeps, 'saveFile'>): Promise<void> {
  try {
    const bytes = manifestBytes(buildManifest(state.sessionName, state.tracks));
    const path = await deps.saveFile(fileBlob(bytes, 'application/json'), `${state.sessionName}.quorvel.json`);
    setStatus(`Session manifest saved (${shortSavedPath(path)}). Keep your original audio!`);
  } catch (reason) {
    setStatus(`Save failed: ${failureText(reason)}`);
  }
}

/** The Export WAV button. */
export function exportWav(): Promise<void> {
  return exportMix(pageDeps);
}

/** The Save Project button. */
export function saveProject(): Promise<void> {
  return saveSession(pageDeps);
}
