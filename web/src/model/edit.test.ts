import { describe, expect, it } from 'vitest';
import { moveClip, placeDuplicate, removeClip, splitClip, trimClip, trimHead } from './edit';
import { fakeBuffer, makeClip, makeTrack } from './fixtures';
import type { Clip, Track } from './types';

/** Two tracks: 1 with clips 11 (0–2), 12 (5–6), 13 (3–4) in that stored order; 2 with clip 21 (1–3). */
function session(): Track[] {
  return [
    makeTrack({ id: 1 }, [
      { id: 11, start: 0, duration: 2 },
      { id: 12, start: 5, duration: 1 },
      { id: 13, start: 3, duration: 1 },
    ]),
    makeTrack({ id: 2 }, [{ id: 21, start: 1, duration: 2 }]),
  ];
}

const ids = (track: Track) => track.clips.map((c) => c.id);

describe('moveClip', () => {
  it('moves within a track, rounds the start and sorts by start', () => {
    const tracks = session();
    expect(moveClip(tracks, 1, 11, 1, 4.0000004)).toEqual({ tid: 1, cid: 11 });
    expect(tracks[0].clips.map((c) => [c.id, c.start])).toEqual([[13, 3], [11, 4], [12, 5]]);
  });

  it('moves onto another track below 0: start 0, sorted there by (start, id); the source keeps its order', () => {
    const tracks = session();
    tracks[1].clips.push(makeClip({ id: 5, start: 0 }));
    const clip = tracks[0].clips[0];
    expect(moveClip(tracks, 1, 11, 2, -2)).toEqual({ tid: 2, cid: 11 });
    expect(clip.start).toBe(0);
    expect(ids(tracks[0])).toEqual([12, 13]);
    expect(ids(tracks[1])).toEqual([5, 11, 21]);
    expect(tracks[1].clips[1]).toBe(clip);
  });

  it.each([
    ['an unknown clip', 1, 99, 2, 1],
    ['a clip looked for on the wrong track', 2, 11, 2, 1],
    ['an unknown target track', 1, 11, 9, 1],
    ['an unknown source track', 9, 11, 2, 1],
    ['a NaN start', 1, 11, 2, NaN],
    ['an infinite start', 1, 11, 2, Infinity],
  ])('refuses %s and changes nothing', (_, tid, cid, toTid, start) => {
    const tracks = session();
    expect(moveClip(tracks, tid, cid, toTid, start)).toBeNull();
    expect(tracks).toEqual(session());
  });
});

describe('placeDuplicate', () => {
  it.each([
    ['Kick', 'Kick copy'],
    ['Kick copy', 'Kick copy'],
    ['copy', 'copy copy'],
  ])('copies %s as %s right after the clip, sharing the audio', (name, copyName) => {
    const buffer = fakeBuffer(8);
    const clip = makeClip({ id: 1, name, buffer, start: 1.5, offset: 0.25, duration: 2, gain: 0.5, fadeIn: 0.1, fadeOut: 0.2 });
    const tracks = [makeTrack({ id: 7 }, [clip, { id: 2, start: 9 }])];
    expect(placeDuplicate(tracks, 7, 1, 50)).toEqual({ tid: 7, cid: 50 });
    expect(ids(tracks[0])).toEqual([1, 50, 2]);
    const copy = tracks[0].clips[1];
    expect(copy).toEqual({ ...clip, id: 50, name: copyName, start: 3.5 });
    expect(Object.keys(copy)).toEqual(Object.keys(clip));
    expect(copy.buffer).toBe(buffer);
  });

  it('refuses an unknown clip and changes nothing', () => {
    const tracks = session();
    expect(placeDuplicate(tracks, 2, 11, 50)).toBeNull();
    expect(tracks).toEqual(session());
  });
});

describe('splitClip', () => {
  it('splits into a left piece that keeps the id and a right piece with the new id', () => {
    const buffer = fakeBuffer(10);
    const tracks = [makeTrack({ id: 7 }, [{ id: 1, name: 'Vox', buffer, start: 2, offset: 1, duration: 4, gain: 0.7, fadeIn: 0.5, fadeOut: 0.5 }])];
    const clip = tracks[0].clips[0];
    const before = { ...clip };
    expect(splitClip(tracks, 7, 1, 3.5, 9)).toEqual({ left: 1, right: 9 });
    const [left, right] = tracks[0].clips;
    expect(left).toBe(clip);
    expect(left).toEqual({ ...before, start: 2, offset: 1, duration: 1.5, fadeIn: 0.5, fadeOut: 0 });
    expect(right).toEqual({ id: 9, name: 'Vox', buffer, start: 3.5, offset: 2.5, duration: 2.5, gain: 0.7, fadeIn: 0, fadeOut: 0.5, reverse: false });
    expect(Object.keys(right)).toEqual(Object.keys(clip));
    expect(right.buffer).toBe(buffer);
  });

  it('sorts the right piece among the track’s clips', () => {
    const tracks = [makeTrack({ id: 7 }, [{ id: 1, start: 0, duration: 10 }, { id: 2, start: 6 }, { id: 3, start: 4 }])];
    splitClip(tracks, 7, 1, 5, 9);
    expect(ids(tracks[0])).toEqual([1, 3, 9, 2]);
  });

  it.each([
    ['0.05 s after the start', 0.05, true],
    ['0.05 s before the end', 9.95, true],
    ['0.049 s after the start', 0.049, false],
    ['0.049 s before the end', 9.951, false],
    ['before the clip', -1, false],
    ['after the clip', 11, false],
    ['at NaN', NaN, false],
    ['at infinity', Infinity, false],
  ])('a 10 s clip split %s: %s', (_, offsetIntoClip, ok) => {
    const tracks = [makeTrack({ id: 7 }, [{ id: 1, start: 3, duration: 10 }])];
    const before = structuredClone(tracks);
    const result = splitClip(tracks, 7, 1, 3 + offsetIntoClip, 9);
    if (ok) {
      expect(result).toEqual({ left: 1, right: 9 });
      expect(tracks[0].clips.map((c) => c.duration)).toEqual([offsetIntoClip, Math.round((10 - offsetIntoClip) * 1e6) / 1e6]);
    } else {
      expect(result).toBeNull();
      expect(tracks).toEqual(before);
    }
  });

  it('cannot split a clip of 0.05 s', () => {
    const tracks = [makeTrack({ id: 7 }, [{ id: 1, start: 0, duration: 0.05 }])];
    expect(splitClip(tracks, 7, 1, 0.025, 9)).toBeNull();
    expect(splitClip(tracks, 7, 1, 0.05, 9)).toBeNull();
  });

  it('refuses an unknown clip', () => {
    const tracks = session();
    expect(splitClip(tracks, 1, 21, 2, 9)).toBeNull();
    expect(tracks).toEqual(session());
  });
});

describe('trimClip', () => {
  const trim = (fields: Partial<Clip>, side: 'left' | 'right', edge: number, source?: number | null) => {
    const clip = makeClip({ id: 1, ...fields });
    expect(trimClip(clip, side, edge, source)).toBe(clip);
    return { start: clip.start, offset: clip.offset, duration: clip.duration, fadeIn: clip.fadeIn, fadeOut: clip.fadeOut };
  };
  const edges = (start: number, offset: number, duration: number) => ({ start, offset, duration, fadeIn: 0, fadeOut: 0 });

  it.each([
    ['stops at the source start', { start: 1, offset: 0, duration: 4 }, 0.2, 10, edges(1, 0, 4)],
    ['reaches back to the source start', { start: 5, offset: 2, duration: 3 }, 0, 10, edges(3, 0, 5)],
    ['stops at 0 before the source start', { start: 1, offset: 3, duration: 2 }, -5, 10, edges(0, 2, 3)],
    ['moves inwards, keeping the end', { start: 1, offset: 0.5, duration: 4 }, 2.5, 10, edges(2.5, 2, 2.5)],
    ['stops at the end less the shortest piece', { start: 1, offset: 0, duration: 4 }, 7, 10, edges(4.95, 3.95, 0.05)],
    ['rounds to the microsecond', { start: 1, offset: 0, duration: 4 }, 1.0000017, 10, edges(1.000002, 0.000002, 3.999998)],
    ['stops at the source start for an edge of −infinity', { start: 1, offset: 0, duration: 4 }, -Infinity, 10, edges(1, 0, 4)],
  ])('left edge %s', (_, fields, edge, source, want) => {
    expect(trim(fields, 'left', edge, source)).toEqual(want);
  });

  it.each([
    ['stops at the source end', { start: 0, offset: 2, duration: 3 }, 12, 10, edges(0, 2, 8)],
    ['moves inwards', { start: 0, offset: 2, duration: 3 }, 1.5, 10, edges(0, 2, 1.5)],
    ['stops at the shortest piece', { start: 4, offset: 0, duration: 3 }, 1, 10, edges(4, 0, 0.05)],
    ['cannot lengthen without a source length', { start: 1, offset: 2, duration: 3 }, 9, undefined, edges(1, 2, 3)],
    ['treats a NaN source length as unknown', { start: 1, offset: 2, duration: 3 }, 9, NaN, edges(1, 2, 3)],
    ['shortens without a source length', { start: 1, offset: 2, duration: 3 }, 2, null, edges(1, 2, 1)],
  ])('right edge %s', (_, fields, edge, source, want) => {
    expect(trim(fields, 'right', edge, source)).toEqual(want);
  });

  it('cannot trim a 0.05 s clip shorter from either side', () => {
    expect(trim({ start: 1, duration: 0.05 }, 'left', 2, 10)).toEqual(edges(1, 0, 0.05));
    expect(trim({ start: 1, duration: 0.05 }, 'right', 0, 10)).toEqual(edges(1, 0, 0.05));
  });

  it('limits the fades to the new length', () => {
    expect(trim({ start: 0, duration: 5, fadeIn: 3, fadeOut: 1 }, 'right', 2, 10)).toEqual({ start: 0, offset: 0, duration: 2, fadeIn: 2, fadeOut: 1 });
    expect(trim({ start: 0, duration: 5, fadeIn: 1, fadeOut: 4 }, 'left', 3.5, 10)).toMatchObject({ duration: 1.5, fadeIn: 1, fadeOut: 1.5 });
  });

  it.each([
    ['at the timeline start', { start: 0, offset: 0, duration: 0.03 }],
    ['later on the timeline', { start: 2, offset: 0, duration: 0.03 }],
    ['from inside the source', { start: 0.01, offset: 0.01, duration: 0.02 }],
  ])('never moves start or offset below 0 for a source shorter than the shortest piece, %s', (_, fields) => {
    for (const edge of [-1, 0, fields.start, 5]) {
      const got = trim(fields, 'left', edge, 0.03);
      expect(got.start).toBeGreaterThanOrEqual(0);
      expect(got.offset).toBeGreaterThanOrEqual(0);
      expect(got.duration).toBeGreaterThanOrEqual(0);
      expect(got.start + got.duration).toBeCloseTo(fields.start + fields.duration, 9);
    }
  });

  it('leaves the clip alone for a NaN edge', () => {
    expect(trim({ start: 1, duration: 2 }, 'left', NaN, 10)).toEqual(edges(1, 0, 2));
    expect(trim({ start: 1, duration: 2 }, 'right', NaN, 10)).toEqual(edges(1, 0, 2));
  });
});

describe('trimHead', () => {
  it('cuts the head off unrounded, zeroes the fade-in and keeps a fade-out longer than the rest', () => {
    const clip = makeClip({ start: 2, offset: 0.5, duration: 4, fadeIn: 1, fadeOut: 3.9 });
    expect(trimHead(clip, 5.9999999)).toBe(clip);
    expect(clip).toMatchObject({ start: 5.9999999, offset: 0.5 + (5.9999999 - 2), duration: 4 - (5.9999999 - 2), fadeIn: 0, fadeOut: 3.9 });
  });

  it.each([
    ['at the start', 2],
    ['at the end', 6],
    ['before the clip', 1],
    ['after the clip', 7],
    ['at NaN', NaN],
  ])('refuses a time %s and changes nothing', (_, at) => {
    const clip = makeClip({ id: 1, start: 2, offset: 0.5, duration: 4, fadeIn: 1 });
    const before = { ...clip };
    expect(trimHead(clip, at)).toBeNull();
    expect(clip).toEqual(before);
  });
});

describe('removeClip', () => {
  it('takes the clip out and keeps the stored order of the rest', () => {
    const tracks = session();
    expect(removeClip(tracks, 1, 12)).toEqual({ tid: 1, cid: 12 });
    expect(ids(tracks[0])).toEqual([11, 13]);
    expect(ids(tracks[1])).toEqual([21]);
  });

  it.each([
    ['an unknown clip', 1, 99],
    ['a clip of another track', 2, 11],
  ])('refuses %s and changes nothing', (_, tid, cid) => {
    const tracks = session();
    expect(removeClip(tracks, tid, cid)).toBeNull();
    expect(tracks).toEqual(session());
  });
});
