// The graph builder shared by live playback and the offline export: one bus
// (gain → stereo panner) per track, and per planned clip a buffer source
// through its fade envelope and clip gain into its track's bus. It returns
// what it built: the caller keeps the nodes and unplugs them when done, an
// offline render through renderHolding.
import { findClip } from '../model/lookup';
import { effectiveGain, planPlayback } from '../model/mix';
import type { PlanEntry, Seconds, Track } from '../model/types';
import { applyEnvelope } from './envelope';
import type { LiveGraph, TrackBus } from './types';

/** Between building a live graph and its first sound, seconds. */
export const scheduleLead: Seconds = 0.02;

export interface ScheduleOptions {
  /**
   * Live playback plans muted and soloed-out tracks too and silences them by
   * their bus gain, so mute and solo act at once, and starts on the
   * context's clock. Offline leaves those tracks out and starts at `at`.
   */
  live?: boolean;
  /** Offline only: the context time at which timeline time `from` sounds (0 when absent). */
  at?: Seconds;
}

/** One build of the arrangement: the plan it followed and every node it made. */
export interface ScheduledGraph {
  plan: PlanEntry[];
  /** The buses and clip gains, by track and clip id. */
  graph: LiveGraph;
  sources: AudioBufferSourceNode[];
  /** Every node but the sources, to unplug at teardown. */
  nodes: AudioNode[];
}

/** Builds the whole arrangement of `tracks` from timeline time `from` into `destination`. */
export function schedulePlayback(
  ctx: BaseAudioContext,
  destination: AudioNode,
  tracks: readonly Track[],
  from: Seconds,
  options: ScheduleOptions = {},
): ScheduledGraph {
  const live = options.live ?? false;
  const sources: AudioBufferSourceNode[] = [];
  const nodes: AudioNode[] = [];
  const plan = planPlayback(tracks, from, { includeMuted: live });
  const t0 = live ? ctx.currentTime + scheduleLead : (options.at ?? 0);

  const bus = new Map<number, TrackBus>();
  for (const track of tracks) {
    const gain = ctx.createGain();
    gain.gain.value = live ? effectiveGain(tracks, track) : track.gain;
    const pan = ctx.createStereoPanner();
    pan.pan.value = track.pan;
    gain.connect(pan).connect(destination);
    bus.set(track.id, { gain, pan });
    nodes.push(gain, pan);
  }

  const lv = new Map<number, GainNode>();
  for (const entry of plan) {
    const { clip } = findClip(tracks, entry.tid, entry.cid);
    const trackBus = bus.get(entry.tid);
    if (!clip?.buffer || !trackBus) continue;
    const source = ctx.createBufferSource();
    source.buffer = clip.buffer;
    const envelope = ctx.createGain();
    const clipGain = ctx.createGain();
    clipGain.gain.value = clip.gain;
    const at = t0 + entry.when;
    applyEnvelope(envelope.gain, entry, at);
    source.connect(envelope).connect(clipGain).connect(trackBus.gain);
    source.start(at, entry.offset, entry.length);
    lv.set(clip.id, clipGain);
    sources.push(source);
    nodes.push(envelope, clipGain);
  }

  return { plan, graph: { bus, lv }, sources, nodes };
}

/** Unplugs every node; one that refuses does not keep the others plugged. */
export function unplugNodes(nodes: Iterable<AudioNode>): void {
  for (const node of nodes) {
    try {
      node.disconnect();
    } catch {
      // The rest must still come out.
    }
  }
}

/**
 * Renders `ctx`, holding `nodes` (its whole graph) until the render has
 * settled, then unplugs them. WebKit frees a node whose script object was
 * collected once nothing plays into it any more: a master chain freed that
 * way when the last clips end loses what its look-ahead still holds, the
 * mix's last frames.
 */
export function renderHolding(ctx: OfflineAudioContext, nodes: readonly AudioNode[]): Promise<AudioBuffer> {
  return ctx.startRendering().finally(() => unplugNodes(nodes));
}
