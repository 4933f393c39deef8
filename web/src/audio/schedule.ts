// The graph builder shared by live playback and the offline export: one bus
// (gain → stereo panner) per track, and per planned clip a buffer source
// through its fade envelope and clip gain into its track's bus.
import { state } from '../editor/state';
import { findClip } from '../model/lookup';
import { effectiveGain, planPlayback } from '../model/mix';
import type { PlanEntry, Seconds } from '../model/types';
import { applyAutomation, envelopeSteps } from './envelope';
import type { TrackBus } from './types';

/** Between building a live graph and its first sound, seconds. */
export const scheduleLead: Seconds = 0.02;

export interface ScheduleOptions {
  /**
   * Live playback plans muted and soloed-out tracks too and silences them by
   * their bus gain, so mute and solo act at once; it also keeps the nodes in
   * the editor state for teardown. Offline leaves those tracks out.
   */
  live?: boolean;
}

/** Builds the whole arrangement from timeline time `from` into `destination` and returns the plan it used. */
export function schedulePlayback(
  ctx: BaseAudioContext,
  destination: AudioNode,
  from: Seconds,
  options: ScheduleOptions = {},
): PlanEntry[] {
  const live = options.live ?? false;
  const { tracks } = state;
  const plan = planPlayback(tracks, from, { includeMuted: live });
  const t0 = live ? ctx.currentTime + scheduleLead : 0;

  const bus = new Map<number, TrackBus>();
  for (const track of tracks) {
    const gain = ctx.createGain();
    gain.gain.value = live ? effectiveGain(tracks, track) : track.gain;
    const pan = ctx.createStereoPanner();
    pan.pan.value = track.pan;
    gain.connect(pan).connect(destination);
    bus.set(track.id, { gain, pan });
    if (live) state.liveNodes.push(gain, pan);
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
    applyAutomation(envelope.gain, envelopeSteps(entry, at));
    source.connect(envelope).connect(clipGain).connect(trackBus.gain);
    source.start(at, entry.offset, entry.length);
    lv.set(clip.id, clipGain);
    if (live) {
      state.liveSources.push(source);
      state.liveNodes.push(envelope, clipGain);
    }
  }

  if (live) state.liveGraph = { bus, lv };
  return plan;
}
