import { beforeEach, describe, expect, it } from 'vitest';
import { resetState, state } from '../editor/state';
import { fakeBuffer, makeTrack } from '../model/fixtures';
import { envelopeFloor } from './envelope';
import { FakeContext, FakeGain, FakeNode, FakePanner, FakeSource } from './fakeAudio';
import { scheduleLead, schedulePlayback, type ScheduleOptions } from './schedule';

const audio = fakeBuffer(10);

/** Two tracks: a muted one, and one whose clip fades in over 1 s from 0 s. */
function session(): void {
  state.tracks = [
    makeTrack({ id: 1, mute: true, gain: 0.8, pan: -0.5 }, [{ id: 11, start: 0, duration: 2, buffer: audio }]),
    makeTrack({ id: 2, gain: 0.5, pan: 0.25 }, [
      { id: 21, start: 0, duration: 4, fadeIn: 1, gain: 1.5, buffer: audio },
      { id: 22, start: 6, duration: 1, offset: 2, buffer: audio },
    ]),
  ];
}

function build(ctx: FakeContext, from: number, options: ScheduleOptions) {
  const built = schedulePlayback(ctx as unknown as BaseAudioContext, ctx.destination as unknown as AudioNode, state.tracks, from, options);
  return { ...built, buses: ctx.all<FakeGain>('gain'), sources: ctx.all<FakeSource>('source') };
}

beforeEach(() => {
  resetState();
  session();
});

describe('schedulePlayback', () => {
  it('live: every track gets a bus at its effective gain; muted tracks are planned but silent', () => {
    const ctx = new FakeContext();
    ctx.currentTime = 5;
    const { plan, graph, sources, nodes } = build(ctx, 0, { live: true });
    expect(plan.map((e) => e.cid)).toEqual([11, 21, 22]);
    expect([...graph.bus.keys()]).toEqual([1, 2]);
    expect([...graph.lv.keys()]).toEqual([11, 21, 22]);
    const bus1 = graph.bus.get(1)!;
    const bus2 = graph.bus.get(2)!;
    expect([bus1.gain.gain.value, bus1.pan.pan.value]).toEqual([0, -0.5]);
    expect([bus2.gain.gain.value, bus2.pan.pan.value]).toEqual([0.5, 0.25]);
    for (const { gain, pan } of graph.bus.values()) {
      expect((gain as unknown as FakeNode).targets).toEqual([pan]);
      expect((pan as unknown as FakePanner).targets).toEqual([ctx.destination]);
    }
    expect(sources).toHaveLength(3);
    // Two bus nodes per track, then envelope and clip gain per clip.
    expect(nodes).toHaveLength(2 * 2 + 2 * 3);
  });

  it('wires source → envelope → clip gain → bus and starts each source on the context clock', () => {
    const ctx = new FakeContext();
    ctx.currentTime = 5;
    const { sources, graph } = build(ctx, 0.5, { live: true });
    const t0 = 5 + scheduleLead;
    expect(sources.map((s) => s.started)).toEqual([
      [t0, 0.5, 1.5],
      [t0, 0.5, 3.5],
      [t0 + 5.5, 2, 1],
    ]);
    const fading = sources[1];
    const envelope = fading.targets[0] as FakeGain;
    const clipGain = envelope.targets[0] as FakeGain;
    expect(fading.buffer).toBe(audio);
    expect(clipGain.gain.value).toBe(1.5);
    expect(clipGain.targets).toEqual([graph.bus.get(2)!.gain]);
    expect(graph.lv.get(21)).toBe(clipGain);
    expect(envelope.gain.calls).toEqual([
      ['setValueAtTime', 0.5, t0],
      ['linearRampToValueAtTime', 1, t0 + 0.5],
    ]);
    // Until the first step takes effect the gain already holds its value, not the default 1.
    expect(envelope.gain.value).toBe(0.5);
  });

  it('offline: from time 0, muted tracks left out, buses at the track gain, the editor state untouched', () => {
    const ctx = new FakeContext();
    ctx.currentTime = 99;
    const { plan, sources } = build(ctx, 0, {});
    expect(plan.map((e) => e.cid)).toEqual([21, 22]);
    expect(sources.map((s) => s.started)).toEqual([
      [0, 0, 4],
      [6, 2, 1],
    ]);
    const envelope = sources[0].targets[0] as FakeGain;
    expect(envelope.gain.calls).toEqual([
      ['setValueAtTime', envelopeFloor, 0],
      ['linearRampToValueAtTime', 1, 1],
    ]);
    expect(envelope.gain.value).toBe(envelopeFloor);
    // Buses are made for every track, at the track's own gain.
    const busGains = ctx.all<FakeGain>('gain').filter((g) => g.targets[0]?.kind === 'panner');
    expect(busGains.map((g) => g.gain.value)).toEqual([0.8, 0.5]);
    expect(state.liveGraph).toBeNull();
    expect([state.liveSources, state.liveNodes]).toEqual([[], []]);
  });

  it('offline from a later context time: every start and envelope step moves by it, nothing else', () => {
    const ctx = new FakeContext();
    const { sources } = build(ctx, 0, { at: 0.5 });
    expect(sources.map((s) => s.started)).toEqual([
      [0.5, 0, 4],
      [6.5, 2, 1],
    ]);
    expect((sources[0].targets[0] as FakeGain).gain.calls).toEqual([
      ['setValueAtTime', envelopeFloor, 0.5],
      ['linearRampToValueAtTime', 1, 1.5],
    ]);
  });

  it('skips clips without decoded audio and builds the rest', () => {
    state.tracks[1].clips[0].buffer = null;
    const ctx = new FakeContext();
    const { plan, sources, graph } = build(ctx, 0, { live: true });
    expect(plan.map((e) => e.cid)).toEqual([11, 21, 22]);
    expect(sources).toHaveLength(2);
    expect([...graph.lv.keys()]).toEqual([11, 22]);
  });

  it('a track without clips still gets its bus', () => {
    state.tracks.push(makeTrack({ id: 3 }));
    expect(build(new FakeContext(), 0, { live: true }).graph.bus.has(3)).toBe(true);
  });
});
