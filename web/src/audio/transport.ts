// The transport: Play/Stop, Rewind, the per-frame loop that moves the
// playhead, play lines, meters and scroll from the audio clock, and the two
// ways a running graph follows the session (bus levels, or a re-plan).
// While playing, the timeline position heard at context time T is
// T − timeOrigin; the clock is anchored only by play, rescheduleLive and the
// seek, each 0.02 s ahead of now because that is when a new graph sounds.
import { viewAllowancePx } from '../constants';
import { hooks } from '../editor/hooks';
import { timelineLength } from '../editor/session';
import { state } from '../editor/state';
import { byId, setStatus, showToggleButton } from '../editor/status';
import { formatTime } from '../editor/text';
import { effectiveGain } from '../model/mix';
import type { Seconds } from '../model/types';
import { audioContext, closeIdleAudioContext, soundOutput } from './context';
import { applyMasterSettings, buildMasterChain } from './master';
import { peakLevel, setMeters } from './meters';
import { scheduleLead, schedulePlayback, unplugNodes } from './schedule';
import { smoothParam } from './smoothing';
import type { MasterChain } from './types';

/** Samples per meter read; also the analysers' FFT size. */
export const meterBlock = 1024;
/** The playhead is kept at least this far inside the visible lanes, CSS px. */
export const autoScrollMarginPx = 40;

/** Read buffer of the meters, allocated once per Play and shared by both sides. */
let meterBuffer = new Float32Array(0);

/**
 * The scroll position that brings the playhead at `x` px back into the
 * visible lanes, `marginPx` from their left edge; null while it is in view.
 */
export function autoScrollLeft(x: number, scrollLeft: number, visiblePx: number): number | null {
  if (x > scrollLeft + visiblePx - autoScrollMarginPx || x < scrollLeft) return Math.max(0, x - autoScrollMarginPx);
  return null;
}

function showPlayButton(playing: boolean): void {
  showToggleButton('play', 'ico', playing ? '■' : '▶', playing ? ' Stop' : ' Play', playing);
}

/** Builds the arrangement from `from` into the live chain and keeps its nodes for teardown. */
function buildLiveGraph(ctx: AudioContext, chain: MasterChain, from: Seconds): void {
  const built = schedulePlayback(ctx, chain.input, state.tracks, from, { live: true });
  state.liveGraph = built.graph;
  state.liveSources = built.sources;
  state.liveNodes = built.nodes;
}

/** Stops every live source and unplugs every live node; the master chain and meters stay. */
export function teardownLiveGraph(): void {
  for (const source of state.liveSources) {
    try {
      source.stop();
    } catch {
      // A source that cannot stop is silent already; the others must still stop.
    }
  }
  unplugNodes(state.liveNodes);
  state.liveSources = [];
  state.liveNodes = [];
  state.liveGraph = null;
}

/** Stops at once, without a fade; the playhead stays where the last frame put it. */
export function stop(): void {
  teardownLiveGraph();
  if (state.frameRequest !== null) cancelAnimationFrame(state.frameRequest);
  state.frameRequest = null;
  state.playing = false;
  closeIdleAudioContext();
  setMeters(0, 0);
  showPlayButton(false);
  hooks.render();
}

/** The master chain and the meter analysers, built once on each live context and kept while it lives. */
function ensureLiveChain(ctx: AudioContext): void {
  if (state.liveChain?.ac === ctx) return;
  state.liveChain = buildMasterChain(ctx, ctx.destination);
  warmUp(state.liveChain, ctx.currentTime + scheduleLead);
  const splitter = ctx.createChannelSplitter(2);
  const left = ctx.createAnalyser();
  const right = ctx.createAnalyser();
  left.fftSize = meterBlock;
  right.fftSize = meterBlock;
  state.liveChain.gain.connect(splitter);
  splitter.connect(left, 0);
  splitter.connect(right, 1);
  state.leftAnalyser = left;
  state.rightAnalyser = right;
}

/** The compressors' release while a fresh chain waits for its first sound. */
const warmUpRelease: Seconds = 0.001;

/**
 * A fresh compressor starts as if it had just compressed hard and recovers at
 * its release time, so the first fifth of a second through a new chain would
 * swell in. Until the first sound it recovers at once instead.
 */
function warmUp(chain: MasterChain, firstSound: Seconds): void {
  for (const node of [chain.comp, chain.lim]) {
    const release = node.release.value;
    node.release.setValueAtTime(warmUpRelease, chain.ac.currentTime);
    node.release.setValueAtTime(release, firstSound);
  }
}

/** The Play/Stop toggle. */
export function play(): void {
  if (state.playing) {
    stop();
    return;
  }
  if (!state.tracks.some((track) => track.clips.length > 0)) {
    setStatus('Import audio first');
    return;
  }
  const ctx = audioContext();
  // A refused resume is not reported: the graph is scheduled on the context's clock either way.
  ctx.resume().catch(() => {});
  ensureLiveChain(ctx);
  applyMasterSettings(state.liveChain, false);
  meterBuffer = new Float32Array(meterBlock);
  buildLiveGraph(ctx, state.liveChain!, state.cursor);
  state.timeOrigin = ctx.currentTime + scheduleLead - state.cursor;
  state.playing = true;
  showPlayButton(true);
  if (soundOutput === false) setStatus('No sound output · playing silently');
  playbackFrame();
}

/** Rewind: stop if playing, playhead and scroll to the start. Never starts playback. */
export function rewind(): void {
  if (state.playing) stop();
  state.cursor = 0;
  const scroller = byId('tracks');
  if (scroller) scroller.scrollLeft = 0;
  hooks.render();
}

/** One display frame while playing; never re-renders the timeline. */
export function playbackFrame(): void {
  if (!state.playing || !state.ctx) return;
  const cursor = Math.max(0, state.ctx.currentTime - state.timeOrigin);
  state.cursor = cursor;
  const clock = byId('time');
  if (clock) clock.textContent = formatTime(cursor);
  const x = cursor * state.zoom;
  for (const line of document.querySelectorAll<HTMLElement>('.playline')) line.style.left = `${x}px`;
  if (state.leftAnalyser && state.rightAnalyser) {
    setMeters(peakLevel(state.leftAnalyser, meterBuffer), peakLevel(state.rightAnalyser, meterBuffer));
  }
  const scroller = byId('tracks');
  if (scroller) {
    const left = autoScrollLeft(x, scroller.scrollLeft, scroller.clientWidth - viewAllowancePx);
    if (left !== null) scroller.scrollLeft = left;
  }
  if (cursor > timelineLength()) {
    state.cursor = 0;
    stop();
    return;
  }
  state.frameRequest = requestAnimationFrame(playbackFrame);
}

/** Brings every live track bus to its effective gain, smoothed; nothing while stopped. */
export function applyTrackLevels(): void {
  const graph = state.liveGraph;
  if (!graph) return;
  for (const track of state.tracks) {
    const bus = graph.bus.get(track.id);
    // A track added since the graph was built has no bus until the next re-plan.
    if (bus) smoothParam(bus.gain.gain, effectiveGain(state.tracks, track), `track ${track.id} level`);
  }
}

/** Rebuilds the live graph from the current position, so an edit is heard at once. */
export function rescheduleLive(): void {
  const ctx = state.ctx;
  if (!state.playing || !ctx || !state.liveChain) return;
  teardownLiveGraph();
  const pos = Math.max(0, ctx.currentTime - state.timeOrigin);
  buildLiveGraph(ctx, state.liveChain, pos);
  state.timeOrigin = ctx.currentTime + scheduleLead - pos;
}
