// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { hooks } from '../editor/hooks';
import { state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import type { ClipRef } from '../model/types';
import { cancelClipDrag } from './clipDrag';
import { headerEl, mountTimeline, press, rowTop, type Pointer } from './pointerFixtures';

let probe: EditorProbe;

/** `count` tracks with ids 1, 2, 3 …, each holding one clip with id 10 × its id. */
function mount(count = 3) {
  state.tracks = Array.from({ length: count }, (_, i) =>
    makeTrack({ id: i + 1, name: `Audio ${i + 1}` }, [{ id: 10 * (i + 1) }]),
  );
  mountTimeline(probe.calls);
}

const order = () => state.tracks.map((t) => t.id);
const rowClasses = () =>
  Array.from(document.querySelectorAll<HTMLElement>('#tracks .track')).map((row) =>
    ['hdragging', 'drop-before', 'drop-after'].filter((c) => row.classList.contains(c)).join(' '),
  );

/** Presses the header of the track at `index` in the current order, 50 px below its row's top. */
function pressHeader(index: number, init: PointerEventInit = {}): Pointer {
  return press(headerEl(state.tracks[index].id), 100, rowTop(index) + 50, init);
}

beforeEach(() => {
  probe = freshEditor();
});

describe('a press on a track header', () => {
  it.each([
    ['keeps a clip on that track', { tid: 1, cid: 10 }, 0, { tid: 1, cid: 10 }],
    ['clears a clip on another track', { tid: 2, cid: 20 }, 0, null],
    ['leaves no clip selected', null, 1, null],
  ])('%s selected and selects the track', (_, selected: ClipRef | null, index, want) => {
    mount();
    state.selected = selected;
    const pointer = pressHeader(index);
    pointer.move(200, 4); // sideways never starts a header drag
    pointer.up();
    expect([state.selected, state.selTrack, order()]).toEqual([want, index + 1, [1, 2, 3]]);
    expect([state.trackDrag, state.undoStack.length, probe.status(), probe.calls]).toEqual([null, 0, '', ['render']]);
  });

  it.each([
    ['on a header button', (header: HTMLElement) => press(header.querySelector('button')!, 190, rowTop(0) + 50)],
    ['with another button', (header: HTMLElement) => press(header, 100, rowTop(0) + 50, { button: 1 })],
  ])('%s starts nothing', (_, pressIt) => {
    mount();
    pressIt(headerEl(1));
    expect(state.trackDrag).toBeNull();
  });
});

describe('dragging a track header', () => {
  // Row middles lie at 88, 212 and 336 px; the pointer is pressed 50 px below a row's top.
  it.each([
    ['the first track below the middle of the last row', 0, 340, 2, ['hdragging', '', 'drop-after'], [2, 3, 1]],
    ['the last track above the first row', 2, 60, 0, ['drop-before', '', 'hdragging'], [3, 1, 2]],
    ['the middle track above the middle of the last row', 1, 336, 1, ['', 'hdragging', 'drop-before'], null],
    ['the first track to just below its own middle', 0, 89, 0, ['hdragging', 'drop-before', ''], null],
  ])('previews and drops %s', (_, index, y, ins, classes, moved) => {
    mount();
    state.selected = { tid: 2, cid: 20 };
    const tid = state.tracks[index].id;
    const pointer = pressHeader(index);
    pointer.move(0, 4);
    expect(state.trackDrag!.moved).toBe(false);
    pointer.move(15, y - (rowTop(index) + 50));
    expect([state.trackDrag!.ins, rowClasses()]).toEqual([ins, classes]);
    const preview = `Reorder: drop to place this track at position ${ins + 1} of 3`;
    expect(probe.status()).toBe(preview);
    pointer.up();
    expect(state.trackDrag).toBeNull();
    expect(rowClasses()).toEqual(['', '', '']);
    if (moved) {
      expect([order(), state.undoStack.length, probe.status()]).toEqual([moved, 1, `Track moved to position ${ins + 1}`]);
      expect([state.selTrack, state.selected]).toEqual([tid, { tid: 2, cid: 20 }]);
    } else {
      // A drop where the track already is: no step, and the preview text stays.
      expect([order(), state.undoStack.length, probe.status(), state.selTrack]).toEqual([[1, 2, 3], 0, preview, null]);
    }
  });

  it('with a single track shows position 1 of 1 and changes nothing', () => {
    mount(1);
    const pointer = pressHeader(0);
    pointer.move(0, 40);
    expect([probe.status(), rowClasses()]).toEqual(['Reorder: drop to place this track at position 1 of 1', ['hdragging']]);
    pointer.up();
    expect([order(), state.undoStack.length, probe.calls]).toEqual([[1], 0, ['render']]);
  });

  it('is not ended by Escape', () => {
    mount();
    const pointer = pressHeader(0);
    pointer.move(0, 290);
    cancelClipDrag();
    expect(state.trackDrag?.moved).toBe(true);
    pointer.up();
    expect(order()).toEqual([2, 3, 1]);
  });
});

describe('a header drag that loses its pointer', () => {
  it.each([
    ['a pointer cancel before the threshold', 2, (p: Pointer) => p.cancel(), '', []],
    ['a pointer cancel during the drag', 290, (p: Pointer) => p.cancel(), 'Drag cancelled', ['render']],
    ['a re-render during the drag', 290, () => hooks.render(), 'Drag cancelled', ['render']],
  ])('through %s ends without a change', async (_, dy, lose, wantStatus, wantCalls) => {
    mount();
    const pointer = pressHeader(0);
    pointer.move(0, dy);
    lose(pointer);
    await Promise.resolve();
    expect([state.trackDrag, probe.status(), probe.calls, rowClasses()]).toEqual([null, wantStatus, wantCalls, ['', '', '']]);
    // Later movement or a release over the old header no longer acts on it.
    pointer.move(0, 290);
    pointer.up();
    expect([order(), state.undoStack.length, state.selTrack]).toEqual([[1, 2, 3], 0, null]);
  });
});
