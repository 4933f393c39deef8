// @vitest-environment happy-dom
// The module binds the app services, which look for the host bridge on window.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MasterChain } from '../audio/types';
import { resetState, state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import { delayAllowanceFrames, exportMix, saveSession, warmUpFrames, type ExportDeps } from './export';
import { buildManifest, manifestBytes } from './manifest';
import { encodeWav } from './wav';

const statuses = vi.hoisted(() => [] as string[]);
vi.mock('../editor/status', () => ({ setStatus: (text: string) => statuses.push(text) }));

/** A promise settled from outside, to act while the render or the hand-off is pending. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** Stands in for the platform's offline context; renders a ramp so the bytes can be checked. */
class FakeOfflineContext {
  static made: FakeOfflineContext[] = [];
  static failWith: unknown = null;
  static render: Promise<void> = Promise.resolve();
  readonly destination = { role: 'destination' } as unknown as AudioDestinationNode;
  readonly left: Float32Array;
  readonly right: Float32Array;

  constructor(
    readonly channels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    if (FakeOfflineContext.failWith) throw FakeOfflineContext.failWith;
    FakeOfflineContext.made.push(this);
    this.left = Float32Array.from({ length }, (_, i) => (i % 100) / 100);
    this.right = Float32Array.from({ length }, (_, i) => -(i % 50) / 50);
  }

  async startRendering(): Promise<AudioBuffer> {
    await FakeOfflineContext.render;
    const channels = [this.left, this.right];
    return { getChannelData: (c: number) => channels[c] } as unknown as AudioBuffer;
  }
}

/** A graph node that records being unplugged. */
function fakeNode(role: string) {
  return { role, disconnect: vi.fn() } as unknown as AudioNode & { disconnect: ReturnType<typeof vi.fn> };
}

const chainInput = fakeNode('chain input');

/** The chain the fakes build: the input parts the channels, each has its shelves, the merge joins them. */
function fakeChain(): MasterChain {
  const [low, high, lowRight, highRight, merge, comp, lim, gain] = ['low', 'high', 'low R', 'high R', 'merge', 'comp', 'lim', 'gain'].map(fakeNode);
  const shelves = [{ low, high }, { low: lowRight, high: highRight }];
  return { input: chainInput, low, high, comp, lim, gain, shelves, merge } as unknown as MasterChain;
}

/** The chain delay the fakes report, in frames. */
const chainDelay = 3;

function makeDeps(saved: Promise<string> | string = 'Downloads/x') {
  return {
    buildMasterChain: vi.fn<ExportDeps['buildMasterChain']>(fakeChain),
    schedulePlayback: vi.fn<ExportDeps['schedulePlayback']>(() => ({
      plan: [],
      graph: { bus: new Map(), lv: new Map() },
      sources: [fakeNode('source') as unknown as AudioBufferSourceNode],
      nodes: [fakeNode('bus'), fakeNode('envelope')],
    })),
    masterChainDelay: vi.fn<ExportDeps['masterChainDelay']>(() => Promise.resolve(chainDelay)),
    saveFile: vi.fn<ExportDeps['saveFile']>(() => Promise.resolve(saved)),
  };
}

/** Node has no ArrayBuffer.prototype.transfer yet; this one detaches as the engines' does. */
function detachingTransfer(this: ArrayBuffer, length: number): ArrayBuffer {
  structuredClone(this, { transfer: [this] });
  return new ArrayBuffer(length);
}

beforeEach(() => {
  resetState();
  statuses.length = 0;
  FakeOfflineContext.made = [];
  FakeOfflineContext.failWith = null;
  FakeOfflineContext.render = Promise.resolve();
  vi.stubGlobal('OfflineAudioContext', FakeOfflineContext);
});
afterEach(() => vi.unstubAllGlobals());

describe('exportMix', () => {
  beforeEach(() => {
    state.tracks = [makeTrack({}, [{ start: 0.5, duration: 1.5 }])];
    state.sessionName = 'Demo';
  });

  it('does nothing at all without tracks', async () => {
    state.tracks = [];
    const deps = makeDeps();
    await exportMix(deps);
    expect(statuses).toEqual([]);
    expect(FakeOfflineContext.made).toEqual([]);
    expect(deps.saveFile).not.toHaveBeenCalled();
  });

  it('renders 2 channels at 44.1 kHz through a fresh chain, the session after a warm-up, and saves the encoded render', async () => {
    const deps = makeDeps('/home/ada/Downloads/Demo (2).wav');
    await exportMix(deps);

    const [ctx] = FakeOfflineContext.made;
    // The warm-up, the session, and the allowance for the chain's delay.
    expect([ctx.channels, ctx.length, ctx.sampleRate]).toEqual([2, warmUpFrames + 88200 + delayAllowanceFrames, 44100]);
    expect(deps.masterChainDelay.mock.calls).toEqual([[44100]]);
    expect(deps.buildMasterChain.mock.calls).toEqual([[ctx, ctx.destination]]);
    // Offline (muted and soloed-out tracks left out), timeline time 0 sounding on the warm-up's last frame boundary.
    expect(deps.schedulePlayback.mock.calls).toEqual([[ctx, chainInput, state.tracks, 0, { at: warmUpFrames / 44100 }]]);
    expect((warmUpFrames / 44100) * 44100).toBe(warmUpFrames);

    const [[file, name]] = deps.saveFile.mock.calls;
    expect(name).toBe('Demo.wav');
    expect(file.type).toBe('audio/wav');
    // The file starts where the delayed mix does, after the warm-up, and holds exactly the session's frames.
    const first = warmUpFrames + chainDelay;
    const heard = (channel: Float32Array) => channel.subarray(first, first + 88200);
    expect(Buffer.from(file.bytes).equals(encodeWav(heard(ctx.left), heard(ctx.right)))).toBe(true);
    expect(statuses).toEqual(['Rendering audio…', 'WAV mix exported successfully · Downloads/Demo (2).wav']);
  });

  it('gives back the render once encoded and the bytes once the host has answered', async () => {
    Object.defineProperty(ArrayBuffer.prototype, 'transfer', { value: detachingTransfer, configurable: true });
    try {
      const answer = deferred<string>();
      const deps = makeDeps(answer.promise);
      const done = exportMix(deps);
      await vi.waitFor(() => expect(deps.saveFile).toHaveBeenCalled());
      const [ctx] = FakeOfflineContext.made;
      const [[file]] = deps.saveFile.mock.calls;
      expect([ctx.left.length, ctx.right.length]).toEqual([0, 0]);
      expect(file.bytes.length).toBe(44 + 4 * 88200);
      answer.resolve('Downloads/Demo.wav');
      await done;
      expect(file.bytes.length).toBe(0);
    } finally {
      delete (ArrayBuffer.prototype as { transfer?: unknown }).transfer;
    }
  });

  it('fails rather than cut the end when the chain is later than the allowance', async () => {
    const deps = makeDeps();
    deps.masterChainDelay.mockResolvedValue(delayAllowanceFrames + 1);
    await exportMix(deps);
    expect(deps.saveFile).not.toHaveBeenCalled();
    expect(statuses).toEqual(['Rendering audio…', `Export failed: Error: the master chain delays the mix by more than ${delayAllowanceFrames} frames`]);
  });

  it.each([
    ['tracks without clips: one second', [makeTrack(), makeTrack()], 44100],
    ['a latest clip end of 1.1 s', [makeTrack({}, [{ start: 0.6, duration: 0.5 }, { start: 0, duration: 0.3 }])], 48511],
    ['the latest clip on a muted track', [makeTrack({}, [{ duration: 1 }]), makeTrack({ mute: true }, [{ start: 1, duration: 2 }])], 132300],
    ['the latest clip on a soloed-out track', [makeTrack({ solo: true }, [{ duration: 1 }]), makeTrack({}, [{ duration: 3 }])], 132300],
  ])('sizes the render from the latest clip end of every track, %s', async (_, tracks, frames) => {
    state.tracks = tracks;
    await exportMix(makeDeps());
    expect(FakeOfflineContext.made[0].length).toBe(warmUpFrames + frames + delayAllowanceFrames);
  });

  it('builds the whole graph before awaiting the render, and names the file after the render', async () => {
    const render = deferred<void>();
    FakeOfflineContext.render = render.promise;
    const deps = makeDeps();
    const done = exportMix(deps);

    expect(deps.buildMasterChain).toHaveBeenCalledTimes(1);
    expect(deps.schedulePlayback).toHaveBeenCalledTimes(1);
    expect(statuses).toEqual(['Rendering audio…']);
    state.sessionName = 'Renamed';
    render.resolve();
    await done;
    expect(deps.saveFile.mock.calls[0][1]).toBe('Renamed.wav');
  });

  it.each([
    ['renders', () => undefined],
    ['fails', () => Promise.reject(new DOMException('Rendering was aborted.', 'InvalidStateError'))],
  ])('holds every node of the render until it %s, then unplugs them', async (_, settle) => {
    chainInput.disconnect.mockClear();
    const render = deferred<void>();
    FakeOfflineContext.render = render.promise.then(settle);
    const deps = makeDeps();
    const done = exportMix(deps);

    const chain = deps.buildMasterChain.mock.results[0].value as MasterChain;
    const { sources, nodes } = deps.schedulePlayback.mock.results[0].value;
    const stages = [chain.input, ...chain.shelves.flatMap((s) => [s.low, s.high]), chain.merge, chain.comp, chain.lim, chain.gain];
    const held = [...sources, ...nodes, ...stages] as ReturnType<typeof fakeNode>[];
    expect(held.map((node) => node.disconnect.mock.calls.length)).toEqual(held.map(() => 0));
    render.resolve();
    await done;
    expect(held.map((node) => node.disconnect.mock.calls.length)).toEqual(held.map(() => 1));
  });

  it('refuses a mix too long for the WAV size fields before rendering anything', async () => {
    state.tracks = [makeTrack({}, [{ duration: 7 * 3600 }])];
    const deps = makeDeps();
    await exportMix(deps);
    expect(FakeOfflineContext.made).toEqual([]);
    expect(deps.buildMasterChain).not.toHaveBeenCalled();
    expect(deps.saveFile).not.toHaveBeenCalled();
    expect(statuses).toEqual([
      'Rendering audio…',
      'Export failed: the mix is 7 h 0 min 0.0 s long, but a WAV file holds at most 6 h 45 min 47.8 s; shorten the session to export it',
    ]);
  });

  type Fault = (deps: ReturnType<typeof makeDeps>) => void;
  it.each<[string, Fault, string]>([
    [
      'the context cannot be created',
      () => (FakeOfflineContext.failWith = { name: 'NotSupportedError', message: 'The number of frames is too large.' }),
      'Export failed: NotSupportedError: The number of frames is too large.',
    ],
    [
      'the render fails',
      () => (FakeOfflineContext.render = Promise.reject(new DOMException('Rendering was aborted.', 'InvalidStateError'))),
      'Export failed: InvalidStateError: Rendering was aborted.',
    ],
    [
      'the chain cannot be built',
      (deps) => deps.buildMasterChain.mockImplementation(() => { throw new TypeError('not a node'); }),
      'Export failed: TypeError: not a node',
    ],
    [
      'the chain’s delay cannot be measured',
      (deps) => deps.masterChainDelay.mockRejectedValue(new Error('no impulse came out of the master chain within 22050 frames, so its delay is unknown')),
      'Export failed: Error: no impulse came out of the master chain within 22050 frames, so its delay is unknown',
    ],
    [
      'the host refuses the file',
      (deps) => deps.saveFile.mockRejectedValue('Could not save Demo.wav: No space left on device (os error 28)'),
      'Export failed: Could not save Demo.wav: No space left on device (os error 28)',
    ],
  ])('reports when %s', async (_, fault, status) => {
    const deps = makeDeps();
    fault(deps);
    await exportMix(deps);
    expect(statuses).toEqual(['Rendering audio…', status]);
  });

  it('exports one second of silence for tracks without clips', async () => {
    state.tracks = [makeTrack()];
    const deps = makeDeps();
    await exportMix(deps);
    expect(deps.saveFile.mock.calls[0][0].bytes.byteLength).toBe(176444);
  });
});

describe('saveSession', () => {
  it('saves the manifest of the session as pressed, named then, and reports only the answer', async () => {
    state.sessionName = 'Night "Mix"';
    state.tracks = [makeTrack({ name: 'Vox\nLead' }, [{ name: 'Take "1"' }])];
    const expected = Buffer.from(manifestBytes(buildManifest(state.sessionName, state.tracks)));
    const answer = deferred<string>();
    const deps = makeDeps(answer.promise);
    const done = saveSession(deps);

    state.sessionName = 'Renamed';
    state.tracks[0].name = 'Edited meanwhile';
    expect(statuses).toEqual([]);
    answer.resolve('/home/ada/Downloads/Night _Mix_.quorvel.json');
    await done;

    const [[file, name]] = deps.saveFile.mock.calls;
    expect(name).toBe('Night "Mix".quorvel.json');
    expect(file.type).toBe('application/json');
    expect(Buffer.from(file.bytes).toString('utf8')).toBe(expected.toString('utf8'));
    expect(statuses).toEqual(['Session manifest saved (Downloads/Night _Mix_.quorvel.json). Keep your original audio!']);
  });

  it('saves an empty session too', async () => {
    const deps = makeDeps('Downloads/Untitled Session.quorvel.json');
    await saveSession(deps);
    const text = new TextDecoder().decode(deps.saveFile.mock.calls[0][0].bytes);
    expect(JSON.parse(text).tracks).toEqual([]);
    expect(statuses).toEqual(['Session manifest saved (Downloads/Untitled Session.quorvel.json). Keep your original audio!']);
  });

  it('reports a refused hand-off with the host’s message', async () => {
    const deps = makeDeps();
    deps.saveFile.mockRejectedValue('Could not save Demo.quorvel.json: Permission denied (os error 13)');
    await saveSession(deps);
    expect(statuses).toEqual(['Save failed: Could not save Demo.quorvel.json: Permission denied (os error 13)']);
  });
});
