import { beforeEach, describe, expect, it } from 'vitest';
import { resetState, state } from '../editor/state';
import { FakeContext, FakeParam } from './fakeAudio';
import { paramLogLimit, paramSmoothing, smoothParam } from './smoothing';

const asParam = (p: FakeParam) => p as unknown as AudioParam;

describe('smoothParam', () => {
  let ctx: FakeContext;
  beforeEach(() => {
    resetState();
    ctx = new FakeContext();
    state.ctx = ctx.asContext;
  });

  it('cancels what was scheduled and approaches the value from now on, then logs it', () => {
    const param = new FakeParam(1);
    ctx.currentTime = 12.34567;
    state.playing = true;
    smoothParam(asParam(param), 0.25, 'track 3 level');
    expect(param.calls).toEqual([
      ['cancelScheduledValues', 12.34567],
      ['setTargetAtTime', 0.25, 12.34567, paramSmoothing],
    ]);
    expect(state.paramLog).toEqual([{ at: 12.346, label: 'track 3 level', value: 0.25, playing: true }]);
  });

  it('uses the context it is given instead of the live one', () => {
    const other = new FakeContext();
    other.currentTime = 2;
    const param = new FakeParam(0);
    smoothParam(asParam(param), 1, 'master level', other as unknown as BaseAudioContext);
    expect(param.calls[0]).toEqual(['cancelScheduledValues', 2]);
    expect(state.paramLog[0].at).toBe(2);
  });

  it.each([
    ['no parameter', () => smoothParam(undefined, 1, 'x')],
    ['no context', () => smoothParam(asParam(new FakeParam(0)), 1, 'x', null)],
  ])('does nothing and logs nothing with %s', (_name, call) => {
    call();
    expect(state.paramLog).toEqual([]);
  });

  it('keeps only the newest entries, oldest first', () => {
    const param = new FakeParam(0);
    for (let i = 0; i < paramLogLimit + 5; i++) smoothParam(asParam(param), i, `clip ${i} gain`);
    expect(state.paramLog).toHaveLength(50);
    expect(state.paramLog[0].value).toBe(5);
    expect(state.paramLog.at(-1)!.value).toBe(54);
  });
});
