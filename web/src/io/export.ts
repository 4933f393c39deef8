// Export WAV and Save Project: each builds its whole file in memory, hands it
// to the app services' saveFile under the session's name and reports on the
// status line. Neither keeps state or changes the session; an export owns its
// offline context and master chain for one render only, and gives back the
// render's and the file's memory as soon as each is done with.
import { saveFile, shortSavedPath, type FileBytes } from '../app/services';
import { chainWarmUp, masterChainDelay, maxChainDelay } from '../audio/chainDelay';
import { buildMasterChain, chainStages } from '../audio/master';
import { renderHolding, schedulePlayback, type ScheduledGraph, type ScheduleOptions } from '../audio/schedule';
import type { MasterChain } from '../audio/types';
import { state } from '../editor/state';
import { setStatus } from '../editor/status';
import { rejectionText } from '../editor/text';
import { sessionEnd } from '../model/mix';
import type { Seconds, Track } from '../model/types';
import { buildManifest, manifestBytes } from './manifest';
import { releaseBuffer } from './release';
import { encodeWav, exportChannels, exportFrames, exportRefusal, exportSampleRate } from './wav';

/** What the export needs from the audio engine and the app services. */
export interface ExportDeps {
  buildMasterChain(ctx: BaseAudioContext, destination: AudioNode): MasterChain;
  schedulePlayback(
    ctx: BaseAudioContext,
    destination: AudioNode,
    tracks: readonly Track[],
    from: Seconds,
    options: ScheduleOptions,
  ): ScheduledGraph;
  /** The master chain's delay in frames at a sample rate. */
  masterChainDelay(rate: number): Promise<number>;
  saveFile(file: FileBytes, name: string): Promise<string>;
}

/** The page's own audio engine and file hand-off. */
const pageDeps: ExportDeps = { buildMasterChain, schedulePlayback, masterChainDelay, saveFile };

/**
 * Frames rendered past the session's end: the chain's delayed output of the
 * last frames lies there. A chain slower than this fails the export rather
 * than cut the mix's end.
 */
export const delayAllowanceFrames = Math.ceil(maxChainDelay * exportSampleRate);

/** Silent frames rendered before the session, so that the master settings hold from its first frame. */
export const warmUpFrames = Math.round(chainWarmUp * exportSampleRate);

/** Renders the mix offline through a fresh master chain and saves it as "{session}.wav". */
export async function exportMix(deps: ExportDeps): Promise<void> {
  if (state.tracks.length === 0) return;
  setStatus('Rendering audio…');
  let bytes: Uint8Array<ArrayBuffer> | null = null;
  try {
    // Length, graph and master settings are all taken now, before the render
    // is awaited, so edits made while it renders do not reach the file.
    const frames = exportFrames(sessionEnd(state.tracks));
    const refusal = exportRefusal(frames);
    if (refusal) {
      setStatus(`Export failed: ${refusal}`);
      return;
    }
    // A fresh chain starts cold: the session follows a silent warm-up, so
    // the file sounds at the chain's settled level from its first frame. The
    // chain also delays the mix; its delay is measured meanwhile (once per
    // rate, after the same warm-up), and the file starts where the delayed
    // mix does, so a clip at 0 s starts at frame 0 and the last clip's end is
    // inside the file.
    const delay = deps.masterChainDelay(exportSampleRate);
    const ctx = new OfflineAudioContext(exportChannels, warmUpFrames + frames + delayAllowanceFrames, exportSampleRate);
    const chain = deps.buildMasterChain(ctx, ctx.destination);
    const graph = deps.schedulePlayback(ctx, chain.input, state.tracks, 0, { at: warmUpFrames / exportSampleRate });
    const render = renderHolding(ctx, [...graph.sources, ...graph.nodes, ...chainStages(chain)]);
    const [rendered, late] = await Promise.all([render, delay]);
    if (late > delayAllowanceFrames) throw new Error(`the master chain delays the mix by more than ${delayAllowanceFrames} frames`);
    const first = warmUpFrames + late;
    const channels = [rendered.getChannelData(0), rendered.getChannelData(1)];
    bytes = encodeWav(channels[0].subarray(first, first + frames), channels[1].subarray(first, first + frames));
    for (const channel of channels) releaseBuffer(channel.buffer);
    // The name is read after the render: a rename meanwhile names the file.
    const path = await deps.saveFile({ bytes, type: 'audio/wav' }, `${state.sessionName}.wav`);
    setStatus(`WAV mix exported successfully · ${shortSavedPath(path)}`);
  } catch (reason) {
    setStatus(`Export failed: ${rejectionText(reason)}`);
  } finally {
    // The host has answered (or the export failed): the bytes are needed no more.
    if (bytes) releaseBuffer(bytes.buffer);
  }
}

/** Saves the session manifest, as it stands at the press, as "{session}.quorvel.json". */
export async function saveSession(deps: Pick<ExportDeps, 'saveFile'>): Promise<void> {
  try {
    const bytes = manifestBytes(buildManifest(state.sessionName, state.tracks));
    const path = await deps.saveFile({ bytes, type: 'application/json' }, `${state.sessionName}.quorvel.json`);
    setStatus(`Session manifest saved (${shortSavedPath(path)}). Keep your original audio!`);
  } catch (reason) {
    setStatus(`Save failed: ${rejectionText(reason)}`);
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
