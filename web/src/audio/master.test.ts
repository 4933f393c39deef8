// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { resetState, state } from '../editor/state';
import { FakeBiquad, FakeCompressor, FakeContext, FakeGain, FakeNode, FakeParam } from './fakeAudio';
import {
  applyMasterSettings,
  buildMasterChain,
  compressorSettings,
  liveState,
  masterControlHandler,
  masterControls,
  type MasterControlId,
} from './master';
import type { MasterChain } from './types';

const labels = [
  'master lowEQ',
  'master highEQ',
  'master comp threshold',
  'master comp ratio',
  'master limiter threshold',
  'master limiter ratio',
  'master level',
];

function chainOn(ctx: FakeContext): MasterChain {
  return buildMasterChain(ctx as unknown as BaseAudioContext, ctx.destination as unknown as AudioNode);
}

/** The seven driven parameters of a chain, in application order. */
function drivenValues(chain: MasterChain): number[] {
  return [
    chain.low.gain.value,
    chain.high.gain.value,
    chain.comp.threshold.value,
    chain.comp.ratio.value,
    chain.lim.threshold.value,
    chain.lim.ratio.value,
    chain.gain.gain.value,
  ];
}

beforeEach(() => resetState());

describe('compressorSettings', () => {
  it.each([
    [0, 0, 1],
    [40, -12, 3],
    [100, -30, 6],
    [-20, 0, 1],
    [250, -30, 6],
  ])('%d %% gives %d dB at %d:1', (percent, threshold, ratio) => {
    state.compPercent = percent;
    const result = compressorSettings();
    expect(result.threshold).toBeCloseTo(threshold, 12);
    expect(result.ratio).toBeCloseTo(ratio, 12);
  });
});

describe('buildMasterChain', () => {
  it('makes the five stages in series on to the destination, the shelves on each channel, with their fixed parameters', () => {
    const ctx = new FakeContext();
    const chain = chainOn(ctx);
    const split = chain.input as unknown as FakeNode;
    const merge = chain.merge as unknown as FakeNode;
    const shelves = chain.shelves as unknown as { low: FakeBiquad; high: FakeBiquad }[];
    const comp = chain.comp as unknown as FakeCompressor;
    const lim = chain.lim as unknown as FakeCompressor;
    const gain = chain.gain as unknown as FakeGain;

    expect(chain.ac).toBe(ctx);
    expect([split.kind, merge.kind]).toEqual(['splitter2', 'merger2']);
    expect([chain.low, chain.high]).toEqual([shelves[0].low, shelves[0].high]);
    // Channel c: output c of the split → low → high → input c of the merge.
    expect(split.connections).toEqual(shelves.map(({ low }, c) => [low, c, 0]));
    shelves.forEach(({ low, high }, c) => {
      expect([low.type, low.frequency.value, high.type, high.frequency.value]).toEqual(['lowshelf', 200, 'highshelf', 3500]);
      expect(low.connections).toEqual([[high, 0, 0]]);
      expect(high.connections).toEqual([[merge, 0, c]]);
    });
    expect([comp.knee.value, comp.attack.value, comp.release.value]).toEqual([30, 0.003, 0.25]);
    expect([lim.knee.value, lim.attack.value, lim.release.value]).toEqual([0, 0.002, 0.12]);
    const order: FakeNode[] = [merge, comp, lim, gain, ctx.destination];
    order.slice(0, -1).forEach((node, i) => expect(node.targets).toEqual([order[i + 1]]));
    expect(Math.abs(chain.built - Date.now())).toBeLessThan(5000);
  });

  it('takes the current settings at once, without logging', () => {
    Object.assign(state, { lowGainDb: 6, highGainDb: -3, compPercent: 100, limiterOn: false, masterLevel: 1.5 });
    const chain = chainOn(new FakeContext());
    expect(drivenValues(chain)).toEqual([6, -3, -30, 6, 0, 1, 1.5]);
    expect(chain.shelves.map((s) => [s.low.gain.value, s.high.gain.value])).toEqual([[6, -3], [6, -3]]);
    expect(state.paramLog).toEqual([]);
  });
});

describe('applyMasterSettings', () => {
  it('smoothed: the seven parameters in order, each approached from now and logged', () => {
    const ctx = new FakeContext();
    const chain = chainOn(ctx);
    ctx.currentTime = 3;
    state.compPercent = 0;
    state.playing = true;
    applyMasterSettings(chain, true);
    expect(state.paramLog.map((e) => [e.label, e.value, e.at, e.playing])).toEqual([
      [labels[0], 0, 3, true],
      [labels[1], 0, 3, true],
      [labels[2], -0, 3, true],
      [labels[3], 1, 3, true],
      [labels[4], -1, 3, true],
      [labels[5], 20, 3, true],
      [labels[6], 1, 3, true],
    ]);
    expect((chain.gain as unknown as FakeGain).gain.calls).toEqual([
      ['cancelScheduledValues', 3],
      ['setTargetAtTime', 1, 3, 0.03],
    ]);
    // Every channel's shelf takes the same curve from the same moment, under one log entry.
    for (const shelf of ['low', 'high'] as const) {
      expect(chain.shelves.map((s) => (s[shelf].gain as unknown as FakeParam).calls)).toEqual(
        chain.shelves.map(() => [
          ['cancelScheduledValues', 3],
          ['setTargetAtTime', 0, 3, 0.03],
        ]),
      );
    }
  });

  it('does nothing without a chain', () => {
    applyMasterSettings(null, true);
    expect(state.paramLog).toEqual([]);
  });
});

describe('masterControlHandler', () => {
  const layout =
    '<span id="status">before</span>' +
    '<input id="low" type="range" min="-18" max="18" step="1" value="0">' +
    '<input id="high" type="range" min="-18" max="18" step="1" value="0">' +
    '<input id="comp" type="range" min="0" max="100" step="1" value="40">' +
    '<input id="limiter" type="checkbox" checked>' +
    '<input id="master" type="range" min="0" max="1.5" step="0.01" value="1">';

  function move(id: MasterControlId, value: string | boolean, event = 'input'): void {
    const el = document.getElementById(id) as HTMLInputElement;
    if (typeof value === 'boolean') el.checked = value;
    else el.value = value;
    el.dispatchEvent(new Event(event));
  }

  const status = () => document.getElementById('status')!.textContent;

  beforeEach(() => {
    document.body.innerHTML = layout;
    for (const control of masterControls) {
      const handler = masterControlHandler(control);
      const el = document.getElementById(control.id)!;
      el.addEventListener('input', handler);
      el.addEventListener('change', handler);
    }
  });

  it.each<[MasterControlId, string | boolean, string]>([
    ['low', '6', 'Low EQ +6 dB · live'],
    ['low', '-6', 'Low EQ -6 dB · live'],
    ['high', '0', 'High EQ 0 dB · live'],
    ['comp', '0', 'Compression 0% (threshold 0.0 dB, ratio 1.0:1) · live'],
    ['comp', '40', 'Compression 40% (threshold -12.0 dB, ratio 3.0:1) · live'],
    ['comp', '55', 'Compression 55% (threshold -16.5 dB, ratio 3.8:1) · live'],
    ['limiter', true, 'Limiter on (-1 dBFS) · live'],
    ['limiter', false, 'Limiter off · live'],
    ['master', '1.15', 'Master level 115% · live'],
    ['master', '0', 'Master level 0% · live'],
  ])('while playing, %s at %s reads “%s” and writes seven log entries', (id, value, text) => {
    const ctx = new FakeContext();
    state.ctx = ctx.asContext;
    state.liveChain = chainOn(ctx);
    state.playing = true;
    move(id, value);
    expect(status()).toBe(text);
    expect(state.paramLog.map((e) => e.label)).toEqual(labels);
  });

  it('before the first Play only stores the setting', () => {
    move('master', '0.5');
    move('limiter', false, 'change');
    expect([state.masterLevel, state.limiterOn]).toEqual([0.5, false]);
    expect(status()).toBe('before');
  });

  it('while stopped sets the live chain at once, silently', () => {
    state.liveChain = chainOn(new FakeContext());
    move('low', '-18', 'change');
    move('comp', '100');
    expect(drivenValues(state.liveChain)).toEqual([-18, 0, -30, 6, -1, 20, 1]);
    expect(state.paramLog).toEqual([]);
    expect(status()).toBe('before');
  });

  it('runs for the change event too, with seven more entries', () => {
    const ctx = new FakeContext();
    state.ctx = ctx.asContext;
    state.liveChain = chainOn(ctx);
    state.playing = true;
    move('high', '3');
    move('high', '3', 'change');
    expect(state.paramLog).toHaveLength(14);
    expect(state.highGainDb).toBe(3);
  });
});

describe('liveState', () => {
  it('is null before the first Play, whatever the controls did', () => {
    state.masterLevel = 0.2;
    expect(liveState()).toBeNull();
  });

  it('reports the chain as the engine has it, with the last ten log entries', () => {
    const ctx = new FakeContext();
    state.ctx = ctx.asContext;
    state.liveChain = chainOn(ctx);
    ctx.currentTime = 7.5;
    for (let i = 0; i < 12; i++) state.paramLog.push({ at: i, label: `track ${i} level`, value: i, playing: true });
    const report = liveState()!;
    expect(report).toEqual({
      playing: false,
      chainBuilt: state.liveChain.built,
      time: 7.5,
      lowEQ: 0,
      highEQ: 0,
      compThreshold: -12,
      compRatio: 3,
      limiterRatio: 20,
      master: 1,
      log: state.paramLog.slice(2),
    });
    expect(Object.keys(report)).toEqual([
      'playing', 'chainBuilt', 'time', 'lowEQ', 'highEQ', 'compThreshold', 'compRatio', 'limiterRatio', 'master', 'log',
    ]);
    report.log[0].value = 99;
    expect(state.paramLog[2].value).toBe(2);
  });
});
