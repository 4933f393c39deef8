import { describe, expect, it } from 'vitest';
import { makeClip, makeTrack } from './fixtures';
import { autoCrossfades, effectiveGain, planPlayback, sessionEnd } from './mix';
import type { Clip, PlanEntry } from './types';

type Span = Partial<Clip> & { id: number; start: number; duration: number };
const fadesOf = (clips: Span[]) => Object.fromEntries(autoCrossfades(makeTrack({}, clips)));

describe('autoCrossfades', () => {
  it.each<[string, Span[], Record<number, { autoIn: number; autoOut: number }>]>([
    ['an overlap of neighbours', [{ id: 1, start: 0, duration: 10 }, { id: 2, start: 8, duration: 10 }], { 1: { autoIn: 0, autoOut: 2 }, 2: { autoIn: 2, autoOut: 0 } }],
    ['a clip inside another', [{ id: 1, start: 0, duration: 10 }, { id: 2, start: 2, duration: 3 }], { 1: { autoIn: 0, autoOut: 0 }, 2: { autoIn: 3, autoOut: 0 } }],
    ['clips that only touch', [{ id: 1, start: 0, duration: 10 }, { id: 2, start: 10, duration: 3 }], { 1: { autoIn: 0, autoOut: 0 }, 2: { autoIn: 0, autoOut: 0 } }],
    ['an overlap of one microsecond', [{ id: 1, start: 0, duration: 1 }, { id: 2, start: 0.999999, duration: 1 }], { 1: { autoIn: 0, autoOut: 0 }, 2: { autoIn: 0, autoOut: 0 } }],
    ['an overlap of two microseconds', [{ id: 1, start: 0, duration: 1 }, { id: 2, start: 0.999998, duration: 1 }], { 1: { autoIn: 0, autoOut: 0.000002 }, 2: { autoIn: 0.000002, autoOut: 0 } }],
    // Equal starts: the higher id is the later clip, whatever the stored order.
    ['equal starts', [{ id: 5, start: 1, duration: 4 }, { id: 3, start: 1, duration: 2 }], { 3: { autoIn: 0, autoOut: 2 }, 5: { autoIn: 2, autoOut: 0 } }],
    ['a stored order out of start order', [{ id: 2, start: 8, duration: 10 }, { id: 1, start: 0, duration: 10 }], { 1: { autoIn: 0, autoOut: 2 }, 2: { autoIn: 2, autoOut: 0 } }],
    [
      'all pairs, the longest overlap winning',
      [{ id: 1, start: 0, duration: 10 }, { id: 2, start: 6, duration: 6 }, { id: 3, start: 9, duration: 5 }],
      { 1: { autoIn: 0, autoOut: 4 }, 2: { autoIn: 4, autoOut: 3 }, 3: { autoIn: 3, autoOut: 0 } },
    ],
  ])('%s', (_, clips, want) => {
    expect(fadesOf(clips)).toEqual(want);
  });
});

describe('effectiveGain', () => {
  it.each([
    ['plain', { gain: 0.8 }, {}, 0.8],
    ['muted', { gain: 0.8, mute: true }, {}, 0],
    ['soloed out', { gain: 0.8 }, { solo: true }, 0],
    ['soloed', { gain: 0.8, solo: true }, { solo: true }, 0.8],
    ['muted and soloed', { gain: 0.8, mute: true, solo: true }, {}, 0],
  ])('%s', (_, fields, otherFields, want) => {
    const track = makeTrack(fields);
    expect(effectiveGain([track, makeTrack(otherFields)], track)).toBe(want);
  });
});

describe('planPlayback', () => {
  const entryOf = (clip: Partial<Clip>, from: number): PlanEntry => {
    const [entry] = planPlayback([makeTrack({ id: 1 }, [{ id: 2, ...clip }])], from);
    return entry;
  };

  it('plans a clip under way: into, offset, length and startGain inside its fade-in', () => {
    expect(entryOf({ start: 10, offset: 1.25, duration: 4, fadeIn: 1 }, 10.5)).toEqual({
      tid: 1, cid: 2, when: 0, offset: 1.75, length: 3.5, into: 0.5, fadeIn: 1, fadeOut: 0, startGain: 0.5,
    });
  });

  it.each([
    ['inside the fade-out', { start: 10, duration: 4, fadeOut: 2 }, 13, 0.5],
    ['where both fades cover it, by the fade-in', { start: 0, duration: 4, fadeIn: 3, fadeOut: 3 }, 1.5, 0.5],
    ['at the clip start, even with a fade-in', { start: 2, duration: 4, fadeIn: 1 }, 0, 0],
    ['past the fades', { start: 0, duration: 4, fadeIn: 1, fadeOut: 1 }, 2, 1],
    ['inside an automatic fade-in', { start: 0, duration: 4 }, 0, 1],
  ])('startGain %s', (_, clip, from, want) => {
    expect(entryOf(clip, from).startGain).toBeCloseTo(want, 12);
  });

  it('counts a missing or non-numeric user fade as 0', () => {
    const clip = { start: 0, duration: 4, fadeIn: NaN, fadeOut: undefined as unknown as number };
    expect(entryOf(clip, 1)).toMatchObject({ fadeIn: 0, fadeOut: 0, startGain: 1 });
  });

  it('uses the larger of user and automatic fades, unrounded', () => {
    const track = makeTrack({ id: 1 }, [
      { id: 2, start: 0, duration: 10, fadeOut: 0.5 },
      { id: 3, start: 8, duration: 10, fadeIn: 2.5, fadeOut: 1 / 3 },
    ]);
    expect(planPlayback([track]).map((e) => [e.cid, e.fadeIn, e.fadeOut])).toEqual([[2, 0, 2], [3, 2.5, 1 / 3]]);
  });

  it('leaves out clips that have ended, including one that ends exactly at the start time', () => {
    const track = makeTrack({ id: 1 }, [{ id: 2, start: 0, duration: 5 }, { id: 3, start: 3, duration: 2.0000005 }, { id: 4, start: 4, duration: 3 }]);
    expect(planPlayback([track], 5).map((e) => e.cid)).toEqual([4]);
  });

  it('sorts by when; equal whens keep track order, then stored order', () => {
    const tracks = [
      makeTrack({ id: 1 }, [{ id: 11, start: 6 }, { id: 12, start: 2 }, { id: 13, start: 1 }]),
      makeTrack({ id: 2 }, [{ id: 21, start: 2 }, { id: 22, start: 0.5 }]),
    ];
    expect(planPlayback(tracks, 1).map((e) => [e.cid, e.when])).toEqual([[13, 0], [22, 0], [12, 1], [21, 1], [11, 5]]);
  });

  it('rounds when, offset, length and into to the microsecond', () => {
    expect(entryOf({ start: 0.1, offset: 0.2, duration: 0.7 }, 0.3)).toMatchObject({ when: 0, into: 0.2, offset: 0.4, length: 0.5 });
    expect(entryOf({ start: 0.3, duration: 1 }, 0.1).when).toBe(0.2);
  });

  describe('mute and solo', () => {
    const session = () => [
      makeTrack({ id: 1, mute: true, solo: true }, [{ id: 11 }]),
      makeTrack({ id: 2, solo: true }, [{ id: 21 }]),
      makeTrack({ id: 3 }, [{ id: 31 }]),
      makeTrack({ id: 4, mute: true }, [{ id: 41 }]),
    ];
    it.each([
      [{}, [21]],
      [{ includeMuted: false }, [21]],
      [{ includeMuted: true }, [11, 21, 31, 41]],
    ])('with %j plans %j', (options, want) => {
      expect(planPlayback(session(), 0, options).map((e) => e.cid)).toEqual(want);
    });
  });

  it.each([NaN, undefined])('plans from 0 for a start time of %s', (from) => {
    const tracks = [makeTrack({ id: 1 }, [{ id: 2, start: 1, duration: 2 }])];
    expect(planPlayback(tracks, from)).toEqual(planPlayback(tracks, 0));
    expect(planPlayback(tracks, 0)[0].when).toBe(1);
  });

  it('plans clips without audio too', () => {
    expect(planPlayback([makeTrack({}, [{ buffer: null }])])).toHaveLength(1);
  });
});

describe('sessionEnd', () => {
  it.each([
    ['no tracks', [], 0],
    ['tracks without clips', [makeTrack()], 0],
    ['the latest rounded end, muted tracks too', [makeTrack({}, [{ start: 0.1, duration: 0.2 }]), makeTrack({ mute: true }, [{ start: 3, duration: 4 }, { start: 1, duration: 1 }])], 7],
    ['ignoring a clip with a NaN start', [makeTrack({}, [{ start: NaN }, { start: 2, duration: 1 }])], 3],
  ])('%s', (_, tracks, want) => {
    expect(sessionEnd(tracks)).toBe(want);
  });
});

it('fixture clips keep the record field order', () => {
  expect(Object.keys(makeClip())).toEqual(['id', 'name', 'buffer', 'start', 'offset', 'duration', 'gain', 'fadeIn', 'fadeOut', 'reverse']);
  expect(Object.keys(makeTrack())).toEqual(['id', 'name', 'color', 'mute', 'solo', 'gain', 'pan', 'clips']);
});
