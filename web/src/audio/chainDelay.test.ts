// The delay probe on a stand-in engine whose master chain passes what enters
// it `delay` frames later, scaled by `strength`.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeContext } from './fakeAudio';

const rate = 44100;
let engine = { delay: 0, strength: 1 };
let made: ProbeContext[] = [];
let sent: ProbeSource[] = [];

class ProbeContext extends FakeContext {
  constructor(
    readonly channels: number,
    readonly length: number,
    override readonly sampleRate: number,
  ) {
    super();
    made.push(this);
  }
  async startRendering(): Promise<AudioBuffer> {
    const out = new Float32Array(this.length);
    for (const { when, buffer } of sent) {
      const at = Math.round(when * this.sampleRate) + engine.delay;
      if (at < out.length) out[at] += engine.strength * buffer.getChannelData(0)[0];
    }
    return { getChannelData: () => out } as unknown as AudioBuffer;
  }
}

class ProbeBuffer {
  private readonly data: Float32Array;
  constructor({ length }: { length: number }) {
    this.data = new Float32Array(length);
  }
  getChannelData(_channel: number): Float32Array {
    return this.data;
  }
}

class ProbeSource {
  when = NaN;
  readonly buffer: ProbeBuffer;
  constructor(_ctx: unknown, { buffer }: { buffer: ProbeBuffer }) {
    this.buffer = buffer;
    sent.push(this);
  }
  connect(): void {}
  disconnect(): void {}
  start(when: number): void {
    this.when = when;
  }
}

beforeEach(() => {
  made = [];
  sent = [];
  vi.stubGlobal('OfflineAudioContext', ProbeContext);
  vi.stubGlobal('AudioBuffer', ProbeBuffer);
  vi.stubGlobal('AudioBufferSourceNode', ProbeSource);
  // Each case measures afresh: the module remembers what it measured.
  vi.resetModules();
});
afterEach(() => vi.unstubAllGlobals());

describe('masterChainDelay', () => {
  it('sends the impulse once the chain has run through the warm-up, and looks well past the allowance', async () => {
    const { chainWarmUp, masterChainDelay, maxChainDelay } = await import('./chainDelay');
    engine = { delay: 528, strength: 1 };
    expect(await masterChainDelay(rate)).toBe(528);
    expect(sent.map((s) => s.when)).toEqual([chainWarmUp]);
    expect(made[0].length).toBeGreaterThanOrEqual(Math.round((chainWarmUp + 2 * maxChainDelay) * rate));
  });

  it.each([
    ['an engine’s own look-ahead', 528, 1, 528],
    ['a delay of 9,348 frames, far past the allowance', 9348, 1, 9348],
    ['a delay past the window', 22050, 1, null],
    ['an impulse that comes out at a fifth of its strength', 528, 0.2, null],
  ])('%s', async (_, delay, strength, expected) => {
    const { masterChainDelay } = await import('./chainDelay');
    engine = { delay, strength };
    const measured = masterChainDelay(rate);
    if (expected === null) {
      await expect(measured).rejects.toThrow('no impulse came out of the master chain within 22050 frames, so its delay is unknown');
    } else {
      await expect(measured).resolves.toBe(expected);
    }
  });

  it('measures once per rate, and again after a failure', async () => {
    const { masterChainDelay } = await import('./chainDelay');
    engine = { delay: 30000, strength: 1 };
    await expect(masterChainDelay(rate)).rejects.toThrow();
    engine = { delay: 528, strength: 1 };
    expect(await masterChainDelay(rate)).toBe(528);
    engine = { delay: 600, strength: 1 };
    expect(await masterChainDelay(rate)).toBe(528);
    expect(made).toHaveLength(2);
  });
});
