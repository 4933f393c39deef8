// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { hooks } from '../editor/hooks';
import { state } from '../editor/state';
import { setStatus } from '../editor/status';
import { fakeBuffer, makeTrack } from '../model/fixtures';
import type { Clip } from '../model/types';
import { cancelClipDrag } from './clipDrag';
import { clipEl, laneEl, laneX, mountTimeline, press, rowTop, type Pointer } from './pointerFixtures';

let probe: EditorProbe;

/**
 * Two tracks at 80 px/s with the playhead at 12 s. "Kick" (id 11) lies at
 * 2–4 s and plays 1–3 s of a 4 s source, so its source spans 1–5 s on the
 * timeline; "Snare" (id 21) lies at 6–8 s on the second track.
 */
function mount(kick: Partial<Clip> = {}, extraClips: Partial<Clip>[] = []) {
  state.tracks = [
    makeTrack({ id: 1, name: 'Audio 1' }, [
      ...extraClips,
      { id: 11, name: 'Kick', buffer: fakeBuffer(4), start: 2, offset: 1, duration: 2, ...kick },
    ]),
    makeTrack({ id: 2, name: 'Audio 2' }, [{ id: 21, name: 'Snare', start: 6, duration: 2 }]),
  ];
  state.cursor = 12;
  mountTimeline(probe.calls);
}

const kick = () => state.tracks[0].clips.find((c) => c.id === 11) ?? state.tracks[1].clips.find((c) => c.id === 11)!;
const kickRecord = () => ({ start: kick().start, offset: kick().offset, duration: kick().duration });

/** Presses Kick's body (or one of its handles) at 2.5 s, halfway down the first row. */
function pressKick(part: 'body' | 'left' | 'right' = 'body', init: PointerEventInit = {}): Pointer {
  const el = clipEl(11);
  const target = part === 'body' ? el : el.querySelector(`.handle[data-side="${part}"]`)!;
  return press(target, laneX(2.5), rowTop(0) + 50, init);
}

beforeEach(() => {
  probe = freshEditor();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('a press on a clip', () => {
  it.each([
    [0, 0],
    [2, -2],
    [-2.9, 2.9],
  ])('that moves by (%s, %s) px only selects the clip and its track', (dx, dy) => {
    mount();
    state.selected = { tid: 2, cid: 21 };
    const pointer = pressKick();
    pointer.move(dx, dy);
    pointer.up();
    expect(state.clipDrag).toBeNull();
    expect([state.selected, state.selTrack]).toEqual([{ tid: 1, cid: 11 }, 1]);
    expect(kickRecord()).toEqual({ start: 2, offset: 1, duration: 2 });
    expect([state.cursor, state.undoStack.length, probe.status()]).toEqual([12, 0, '']);
    expect(probe.calls).toEqual(['render']);
  });

  it.each([
    ['body', 'move', null],
    ['left', 'trim', 'left'],
    ['right', 'trim', 'right'],
  ] as const)('on the %s starts a %s with the side %s, its fields in order', (part, kind, side) => {
    mount();
    pressKick(part);
    const drag = state.clipDrag!;
    expect(Object.keys(drag)).toEqual([
      'kind', 'side', 'tid', 'cid', 'node', 'area', 'x0', 'y0', 'start0', 'dur0', 'off0',
      'moved', 'toTid', 'start', 'trim', 'pid',
    ]);
    expect(drag).toMatchObject({ kind, side, tid: 1, cid: 11, x0: laneX(2.5), y0: rowTop(0) + 50 });
    expect(drag).toMatchObject({ start0: 2, dur0: 2, off0: 1, moved: false, toTid: 1, start: 2, trim: null, pid: 1 });
    expect([drag.node, drag.area]).toEqual([clipEl(11), laneEl(1)]);
  });

  it('is ignored for other buttons and for a clip whose record is gone', () => {
    mount();
    pressKick('body', { button: 2 });
    expect(state.clipDrag).toBeNull();
    state.tracks[0].clips = [];
    pressKick();
    expect(state.clipDrag).toBeNull();
  });
});

describe('moving a clip', () => {
  it('commits one undo step for a drag that passes 3 px and comes back, landing on the grid', () => {
    mount({ start: 2.03 });
    const pointer = pressKick();
    pointer.move(3, 0);
    expect(clipEl(11).classList.contains('dragging')).toBe(true);
    expect(laneEl(1).classList.contains('dragsrc')).toBe(true);
    pointer.move(0, 0);
    expect(kick().start).toBe(2.03);
    pointer.up();
    expect(kick().start).toBe(2);
    expect(state.undoStack).toHaveLength(1);
    expect(state.undoStack[0].tracks[0].clips[0].start).toBe(2.03);
    expect(probe.status()).toBe('Moved to Audio 1 at 00:02.0 (2.00 s)');
    expect([state.selected, state.selTrack]).toEqual([{ tid: 1, cid: 11 }, 1]);
  });

  // Snap targets: 0, the playhead at 12, and Snare's edges 6 and 8; grid 0.2 s, radius 0.1 s.
  it.each([
    ['the grid, 1.23 s to 1.2 s', -61.6, {}, true, 1.2, ' · snapped to grid'],
    ['the end edge onto another clip', 156, {}, true, 4, ' · snapped to edge'],
    ['the end edge onto the playhead', 644, {}, true, 10, ' · snapped to edge'],
    ['not at all with Option held', 98.7654321, { altKey: true }, true, 2 + 98.7654321 / 80, ''],
    ['not at all with snapping off', 98.7654321, {}, false, 2 + 98.7654321 / 80, ''],
    ['to 0 before the start, snapped', -400, {}, true, 0, ' · snapped to grid'],
    ['to 0 before the start, free', -400, { altKey: true }, true, 0, ''],
  ])('snaps to %s', (_, dx, init, snapOn, want, suffix) => {
    mount();
    state.snapOn = snapOn;
    const pointer = pressKick();
    pointer.move(dx, 0, init);
    expect(state.clipDrag!.start).toBeCloseTo(want, 12);
    expect(parseFloat(clipEl(11).style.left)).toBeCloseTo(state.clipDrag!.start * 80, 4);
    expect(probe.status()).toMatch(/^Move “Kick” → Audio 1 at \d\d:\d\d\.\d(.*)  \(hold ⌥ to move freely\)$/);
    expect(probe.status().match(/\.\d(.*)  \(/)![1]).toBe(suffix);
    expect(state.undoStack).toHaveLength(0);
    pointer.up();
    expect(kick().start).toBe(Math.round(want * 1e6) / 1e6);
  });

  it('reads Option from each movement', () => {
    mount();
    const pointer = pressKick();
    pointer.move(-61.6, 0, { altKey: true });
    expect(state.clipDrag!.start).toBeCloseTo(1.23, 12);
    pointer.move(-61.6, 0);
    expect(state.clipDrag!.start).toBe(1.2);
  });

  it('follows the pointer onto other tracks and lands on the last one it pointed at', () => {
    mount();
    const pointer = pressKick();
    const lanes = () => [laneEl(1), laneEl(2)].map((l) => l.classList.contains('droptarget'));

    pointer.move(0, 124);
    expect([state.clipDrag!.toTid, lanes(), clipEl(11).style.transform]).toEqual([2, [false, true], 'translateY(124px)']);
    expect(probe.status()).toContain('→ Audio 2 at');

    pointer.move(0, -66); // over the ruler
    pointer.move(0, 2 * 124); // below the last row
    expect([state.clipDrag!.toTid, lanes()]).toEqual([2, [false, true]]);

    pointer.move(100 - laneX(2.5), 0); // over the first track's header
    expect([state.clipDrag!.toTid, lanes(), clipEl(11).style.transform]).toEqual([1, [false, false], 'translateY(0px)']);

    pointer.move(100 - laneX(2.5), 124); // over the second track's header, at 0 s
    pointer.up();
    expect(state.tracks.map((t) => t.clips.map((c) => c.id))).toEqual([[], [11, 21]]);
    expect(kick().start).toBe(0);
    expect([state.selected, state.selTrack]).toEqual([{ tid: 2, cid: 11 }, 2]);
    expect(probe.status()).toBe('Moved to Audio 2 at 00:00.0 (0.00 s)');
    expect(state.undoStack).toHaveLength(1);
  });

  it('re-plans live playback before the re-render when playing', () => {
    mount();
    state.playing = true;
    const pointer = pressKick();
    pointer.move(80, 0);
    pointer.up();
    expect(probe.calls).toEqual(['rescheduleLive', 'render']);
  });
});

describe('trimming a clip', () => {
  // Free (Option held) unless said otherwise; the source spans 1–5 s. The
  // clock text truncates the double, so 1.4 s (just below 1.4) reads 00:01.3.
  it.each([
    ['left', -400, {}, { start: 1, offset: 0, duration: 3 }, 'Trim start · 00:01.0 – 00:04.0 (3.00 s)'],
    ['left', -40, {}, { start: 1.5, offset: 0.5, duration: 2.5 }, 'Trim start · 00:01.5 – 00:04.0 (2.50 s)'],
    ['left', 400, {}, { start: 3.95, offset: 2.95, duration: 0.05 }, 'Trim start · 00:03.9 – 00:04.0 (0.05 s)'],
    ['right', 400, {}, { start: 2, offset: 1, duration: 3 }, 'Trim end · 00:02.0 – 00:05.0 (3.00 s)'],
    ['right', -400, {}, { start: 2, offset: 1, duration: 0.05 }, 'Trim end · 00:02.0 – 00:02.0 (0.05 s)'],
    ['left', -42.4, { snap: true }, { start: 1.4, offset: 0.4, duration: 2.6 }, 'Trim start · 00:01.3 – 00:04.0 (2.60 s)'],
    ['left', -42.4, { snap: true, cursor: 1.46 }, { start: 1.46, offset: 0.46, duration: 2.54 }, 'Trim start · 00:01.4 – 00:04.0 (2.54 s)'],
  ] as const)('by the %s handle %s px (%j) stops at the bounds', (side, dx, opts, want, text) => {
    mount();
    if ('cursor' in opts) state.cursor = opts.cursor;
    const pointer = pressKick(side);
    pointer.move(dx, 0, { altKey: !('snap' in opts) });
    expect(state.clipDrag!.trim).toMatchObject(want);
    expect(kickRecord()).toEqual({ start: 2, offset: 1, duration: 2 });
    expect([clipEl(11).style.left, clipEl(11).style.width]).toEqual([`${want.start * 80}px`, `${want.duration * 80}px`]);
    expect(probe.status()).toBe(text);
    pointer.up();
    expect(kickRecord()).toEqual(want);
    expect(probe.status()).toBe(`Trimmed · ${text.slice(text.indexOf('·') + 2, text.lastIndexOf(' ('))}`);
    expect([state.undoStack.length, state.selected, state.selTrack]).toEqual([1, { tid: 1, cid: 11 }, 1]);
  });

  it('shortens fades longer than the trimmed clip, from the original ones at each movement', () => {
    mount({ fadeIn: 1, fadeOut: 1.5 });
    const pointer = pressKick('right');
    pointer.move(-400, 0, { altKey: true });
    expect(state.clipDrag!.trim).toMatchObject({ fadeIn: 0.05, fadeOut: 0.05 });
    pointer.move(-40, 0, { altKey: true });
    expect(state.clipDrag!.trim).toMatchObject({ duration: 1.5, fadeIn: 1, fadeOut: 1.5 });
    pointer.up();
    expect(kick()).toMatchObject({ duration: 1.5, fadeIn: 1, fadeOut: 1.5, name: 'Kick', gain: 1 });
  });

  it('keeps the stored order when the new start lies before an earlier clip', () => {
    mount({}, [{ id: 12, start: 1.5, duration: 0.3 }]);
    const pointer = pressKick('left');
    pointer.move(-400, 0, { altKey: true });
    pointer.up();
    expect(state.tracks[0].clips.map((c) => [c.id, c.start])).toEqual([[12, 1.5], [11, 1]]);
  });
});

describe('cancelling a clip drag', () => {
  it.each([
    ['Escape before the threshold', (p: Pointer) => (p.move(1, 0), cancelClipDrag())],
    ['Escape during a move', (p: Pointer) => (p.move(80, 124), cancelClipDrag())],
    ['a pointer cancel during a move', (p: Pointer) => (p.move(80, 124), p.cancel())],
  ])('by %s changes nothing and reports it', (_, cancel) => {
    mount();
    const pointer = pressKick();
    cancel(pointer);
    expect(state.clipDrag).toBeNull();
    expect(probe.status()).toBe('Drag cancelled');
    expect(probe.calls).toEqual(['render']);
    pointer.move(160, 0);
    pointer.up();
    expect(state.tracks.map((t) => t.clips.map((c) => c.id))).toEqual([[11], [21]]);
    expect([kickRecord(), state.undoStack.length, state.selected]).toEqual([{ start: 2, offset: 1, duration: 2 }, 0, null]);
  });

  it('does nothing without a drag', () => {
    mount();
    cancelClipDrag();
    expect([probe.status(), probe.calls]).toEqual(['', []]);
  });
});

describe('after a drop', () => {
  it('the drag stays recorded through the following click, then a zero-delay timer clears it', () => {
    vi.useFakeTimers();
    mount();
    const first = pressKick();
    first.move(80, 0);
    first.up();
    const dropped = state.clipDrag;
    expect(dropped?.moved).toBe(true);
    vi.runAllTimers();
    expect(state.clipDrag).toBeNull();

    // A new press before the timer runs keeps its own drag.
    const second = pressKick();
    second.move(80, 0);
    second.up();
    pressKick();
    const pressed = state.clipDrag;
    vi.runAllTimers();
    expect(state.clipDrag).toBe(pressed);
  });

  it('Escape before the timer does not claim to cancel the committed drag', () => {
    vi.useFakeTimers();
    mount();
    const pointer = pressKick();
    pointer.move(80, 0);
    pointer.up();
    cancelClipDrag();
    expect(probe.status()).toBe('Moved to Audio 1 at 00:03.0 (3.00 s)');
    expect(kick().start).toBe(3);
  });
});

describe('a re-render during a clip drag', () => {
  it.each([
    ['before the threshold', 1, null, ''],
    ['during a move', 80, null, 'Drag cancelled'],
    ['after another text was written', 80, 'Zoom to Fit · whole session (00:30.0) in view · 25 px/s', 'Zoom to Fit · whole session (00:30.0) in view · 25 px/s'],
  ])('%s ends the drag, committing nothing', async (_, dx, otherText, wantStatus) => {
    mount();
    const pointer = pressKick();
    pointer.move(dx, 0);
    if (otherText) setStatus(otherText);
    hooks.render();
    await Promise.resolve();
    expect(state.clipDrag).toBeNull();
    expect(probe.status()).toBe(wantStatus);
    pointer.move(160, 0);
    pointer.up();
    expect([kickRecord(), state.undoStack.length, state.selected]).toEqual([{ start: 2, offset: 1, duration: 2 }, 0, null]);
  });

  it('that deleted the clip commits nothing for it, and lane clicks work again', async () => {
    mount();
    const pointer = pressKick();
    pointer.move(80, 124);
    state.tracks[0].clips = [];
    hooks.render();
    await Promise.resolve();
    expect(state.clipDrag?.moved).toBeUndefined();
    pointer.up();
    expect([state.tracks.map((t) => t.clips.map((c) => c.id)), state.undoStack.length]).toEqual([[[], [21]], 0]);
  });
});
