// A recording stand-in for the Web Audio graph, for unit tests in Node: nodes
// remember what they are connected to, parameters remember every automation
// call. The real engine is exercised in Chromium by the end-to-end tests.
import { vi } from 'vitest';
import { state } from '../editor/state';

export type ParamCall =
  | ['setValueAtTime', number, number]
  | ['linearRampToValueAtTime', number, number]
  | ['setTargetAtTime', number, number, number]
  | ['cancelScheduledValues', number];

export class FakeParam {
  calls: ParamCall[] = [];
  constructor(public value: number) {}
  setValueAtTime(value: number, time: number): this {
    this.calls.push(['setValueAtTime', value, time]);
    return this;
  }
  linearRampToValueAtTime(value: number, time: number): this {
    this.calls.push(['linearRampToValueAtTime', value, time]);
    return this;
  }
  setTargetAtTime(value: number, time: number, constant: number): this {
    this.calls.push(['setTargetAtTime', value, time, constant]);
    return this;
  }
  cancelScheduledValues(time: number): this {
    this.calls.push(['cancelScheduledValues', time]);
    return this;
  }
}

export class FakeNode {
  /** Each connection as [destination, output index, input index]. */
  connections: [FakeNode, number, number][] = [];
  disconnected = false;
  /** Set to make disconnect throw, as a real node may. */
  failOnDisconnect = false;
  constructor(public kind: string) {}
  connect<T extends FakeNode>(destination: T, output = 0, input = 0): T {
    this.connections.push([destination, output, input]);
    return destination;
  }
  disconnect(): void {
    if (this.failOnDisconnect) throw new Error('InvalidAccessError');
    this.disconnected = true;
  }
  /** The destinations of output 0, in connection order. */
  /** Each connection as [destination, output index]. */
  get outputs(): [FakeNode, number][] {
    return this.connections.map(([node, output]) => [node, output]);
  }
  get targets(): FakeNode[] {
    return this.outputs.map(([node]) => node);
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
  constructor() {
    super('gain');
  }
}

export class FakePanner extends FakeNode {
  pan = new FakeParam(0);
  constructor() {
    super('panner');
  }
}

export class FakeBiquad extends FakeNode {
  type = 'lowpass';
  frequency = new FakeParam(350);
  gain = new FakeParam(0);
  Q = new FakeParam(1);
  detune = new FakeParam(0);
  constructor() {
    super('biquad');
  }
}

export class FakeCompressor extends FakeNode {
  threshold = new FakeParam(-24);
  knee = new FakeParam(30);
  ratio = new FakeParam(12);
  attack = new FakeParam(0.003);
  release = new FakeParam(0.25);
  constructor() {
    super('compressor');
  }
}

export class FakeSource extends FakeNode {
  buffer: AudioBuffer | null = null;
  /** [when, offset, duration] of the start call. */
  started: number[] | null = null;
  stopped = false;
  failOnStop = false;
  constructor() {
    super('source');
  }
  start(...args: number[]): void {
    this.started = args;
  }
  stop(): void {
    if (this.failOnStop) throw new Error('InvalidStateError');
    this.stopped = true;
  }
}

export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  /** What the next read returns. */
  samples = new Float32Array(0);
  constructor() {
    super('analyser');
  }
  getFloatTimeDomainData(target: Float32Array): void {
    target.fill(0);
    target.set(this.samples.subarray(0, target.length));
  }
}

export class FakeContext {
  currentTime = 0;
  sampleRate = 48000;
  destination = new FakeNode('destination');
  resumed = 0;
  closed = 0;
  /** Every node made, in creation order. */
  nodes: FakeNode[] = [];
  /** What decodeAudioData answers for given bytes; a rejection when it returns an Error. */
  decode: (bytes: ArrayBuffer) => AudioBuffer | Error = () => new Error('EncodingError');

  resume(): Promise<void> {
    this.resumed++;
    return Promise.resolve();
  }
  close(): Promise<void> {
    this.closed++;
    return Promise.resolve();
  }
  private made<T extends FakeNode>(node: T): T {
    this.nodes.push(node);
    return node;
  }
  createGain(): FakeGain {
    return this.made(new FakeGain());
  }
  createStereoPanner(): FakePanner {
    return this.made(new FakePanner());
  }
  createBiquadFilter(): FakeBiquad {
    return this.made(new FakeBiquad());
  }
  createDynamicsCompressor(): FakeCompressor {
    return this.made(new FakeCompressor());
  }
  createBufferSource(): FakeSource {
    return this.made(new FakeSource());
  }
  createAnalyser(): FakeAnalyser {
    return this.made(new FakeAnalyser());
  }
  createChannelSplitter(outputs = 6): FakeNode {
    return this.made(new FakeNode(`splitter${outputs}`));
  }
  createChannelMerger(inputs = 6): FakeNode {
    return this.made(new FakeNode(`merger${inputs}`));
  }
  async decodeAudioData(bytes: ArrayBuffer): Promise<AudioBuffer> {
    const result = this.decode(bytes);
    if (result instanceof Error) throw result;
    return result;
  }
  /** The nodes made of one kind, in creation order. */
  all<T extends FakeNode>(kind: string): T[] {
    return this.nodes.filter((n) => n.kind === kind) as T[];
  }
  get asContext(): AudioContext {
    return this as unknown as AudioContext;
  }
}

/**
 * Makes `ctx` the live context, and the one a new live context is made as:
 * the page closes its context once idle and makes it anew on the next use.
 */
export function useAsLiveContext(ctx: FakeContext): void {
  state.ctx = ctx.asContext;
  vi.stubGlobal('AudioContext', function () {
    return ctx.asContext;
  });
}

/** Decoded audio with only the fields the editor reads. */
export function fakeDecoded(seconds: number, channels = 2, sampleRate = 48000): AudioBuffer {
  const length = Math.round(seconds * sampleRate);
  return { length, sampleRate, numberOfChannels: channels, duration: length / sampleRate } as AudioBuffer;
}
