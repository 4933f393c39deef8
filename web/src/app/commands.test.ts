// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBuffer, makeTrack } from '../model/fixtures';
import type { Clip } from '../model/types';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import { setStatus } from '../editor/status';
import {
  command,
  commandNames,
  copyScrollLeft,
  deleteSelection,
  duplicateClip,
  isTextEditing,
  setSnap,
  splitAtPlayhead,
  trimLeftToPlayhead,
} from './commands';

let probe: EditorProbe;
let execCommand: ReturnType<typeof vi.fn>;
beforeEach(() => {
  probe = freshEditor();
  document.body.insertAdjacentHTML('beforeend', '<div id="tracks"></div><button id="snap" class="gel on">⌁ Snap: On</button>');
  setStatus('before');
  // The page platform's document editing command; happy-dom has none.
  execCommand = vi.fn(() => true);
  Object.assign(document, { execCommand });
});
afterEach(() => {
  (document.activeElement as HTMLElement | null)?.blur();
});

/**
 * Tracks 1 (clip 11 from 2 s, 4 s long, offset 0.5), 2 (empty) and 3 (clip 31).
 * The selection is given per test.
 */
function session(fields: Partial<Clip> = {}) {
  state.tracks = [
    makeTrack({ id: 1, name: 'Drums' }, [{ id: 11, name: 'Kick', start: 2, duration: 4, offset: 0.5, buffer: fakeBuffer(8), ...fields }]),
    makeTrack({ id: 2, name: 'Audio 2' }),
    makeTrack({ id: 3, name: 'Bass' }, [{ id: 31, start: 1 }]),
  ];
}

const clip11 = () => state.tracks.find((t) => t.id === 1)!.clips.find((c) => c.id === 11)!;
const order = () => state.tracks.map((t) => t.id);
const unchanged = () => ({ status: probe.status(), undo: state.undoStack.length, calls: probe.calls.join() });

function focus(html: string): HTMLElement {
  document.body.insertAdjacentHTML('beforeend', html);
  const el = document.body.lastElementChild as HTMLElement;
  el.focus();
  return el;
}

describe('command', () => {
  it('knows exactly the eleven names', () => {
    expect(commandNames).toEqual([
      'undo', 'redo', 'new-track', 'track-delete', 'track-up', 'track-down',
      'track-swap-next', 'clip-split', 'clip-duplicate', 'clip-delete', 'snap',
    ]);
  });

  it.each(['', 'bogus', 'Undo', 'clip-split ', 'undefined', 'null', 'toString', 'constructor'])(
    'ignores %j without a trace',
    async (name) => {
      session();
      state.selected = { tid: 1, cid: 11 };
      const before = structuredClone(state.tracks.map((t) => ({ ...t, clips: t.clips.map((c) => ({ ...c, buffer: null })) })));
      await command(name);
      expect(unchanged()).toEqual({ status: 'before', undo: 0, calls: '' });
      expect(state.tracks.map((t) => ({ ...t, clips: t.clips.map((c) => ({ ...c, buffer: null })) }))).toEqual(before);
    },
  );

  type Selection = { selected?: { tid: number; cid: number } | null; selTrack?: number | null };
  it.each<[string, Selection, string]>([
    ['clip-duplicate', {}, 'Select a clip to duplicate'],
    ['clip-delete', {}, 'Select a clip first'],
    ['clip-delete', { selTrack: 2 }, 'Select a clip first'],
    ['track-delete', {}, 'Select a track first (click its header)'],
    ['track-up', {}, 'Select a track first (click its header)'],
    ['track-down', {}, 'Select a track first (click its header)'],
    ['track-swap-next', {}, 'Select a track that has a track below it'],
    ['track-swap-next', { selTrack: 3 }, 'Select a track that has a track below it'],
    ['track-swap-next', { selected: { tid: 3, cid: 31 } }, 'Select a track that has a track below it'],
    ['track-swap-next', { selTrack: 99 }, 'Select a track that has a track below it'],
    ['clip-split', {}, 'before'],
    ['track-up', { selTrack: 1 }, 'before'],
    ['track-down', { selTrack: 3 }, 'before'],
  ])('%s with %j refuses with %j and changes nothing', async (name, selection, status) => {
    session();
    Object.assign(state, selection);
    await command(name);
    expect(unchanged()).toEqual({ status, undo: 0, calls: '' });
    expect(order()).toEqual([1, 2, 3]);
    expect(state.tracks.map((t) => t.clips.length)).toEqual([1, 0, 1]);
  });

  it('new-track takes one step, selects the new track, keeps the clip selected and does not re-plan', async () => {
    session();
    state.selected = { tid: 1, cid: 11 };
    state.selTrack = 1;
    state.playing = true;
    await command('new-track');
    const added = state.tracks.at(-1)!;
    expect(added).toMatchObject({ name: 'Audio 4', clips: [] });
    expect(state).toMatchObject({ selTrack: added.id, selected: { tid: 1, cid: 11 } });
    expect(state.undoStack).toHaveLength(1);
    expect(state.undoStack[0].tracks).toHaveLength(3);
    expect(probe.calls).not.toContain('rescheduleLive');
    expect(probe.calls.at(-1)).toBe('render');
    expect(probe.status()).toBe('before');
  });

  it.each([
    ['the selected track', { selTrack: 1, selected: null }],
    ["the selected clip's track", { selTrack: null, selected: { tid: 1, cid: 11 } }],
  ])('track-swap-next swaps %s with the one below it', async (_, selection) => {
    session();
    Object.assign(state, selection);
    await command('track-swap-next');
    expect(order()).toEqual([2, 1, 3]);
    expect(probe.status()).toBe('Tracks swapped');
    expect(state.undoStack).toHaveLength(1);
  });

  it.each([
    ['track-up', 2, [2, 1, 3]],
    ['track-down', 2, [1, 3, 2]],
  ])('%s moves track %s', async (name, selTrack, want) => {
    session();
    state.selTrack = selTrack;
    await command(name);
    expect(order()).toEqual(want);
    expect(probe.status()).toBe('before');
  });

  it('track-delete finishes only after the question, and deletes on a yes', async () => {
    session();
    state.selected = { tid: 1, cid: 11 };
    probe.answer = true;
    await command('track-delete');
    expect(probe.questions[0][0]).toBe('Delete track “Drums” and its 1 clip?');
    expect(order()).toEqual([2, 3]);
    expect(state.selected).toBeNull();
  });

  it('clip-delete deletes the selected clip without asking, never its track', async () => {
    session();
    Object.assign(state, { selected: { tid: 1, cid: 11 }, selTrack: 1 });
    await command('clip-delete');
    expect(state.tracks[0].clips).toEqual([]);
    expect(order()).toEqual([1, 2, 3]);
    expect(probe.calls).not.toContain('confirm');
  });

  it('snap flips snapping', async () => {
    await command('snap');
    expect(state.snapOn).toBe(false);
    await command('snap');
    expect(state.snapOn).toBe(true);
  });

  describe('undo and redo', () => {
    function editedSession() {
      session();
      state.selected = { tid: 1, cid: 11 };
      duplicateClip();
      probe.calls.length = 0;
    }

    it.each([
      ['nothing', null],
      ['a range slider', '<input type="range">'],
      ['a button', '<button>x</button>'],
    ])('with %s focused act on the session', async (_, html) => {
      editedSession();
      if (html) focus(html);
      await command('undo');
      expect(state.tracks[0].clips).toHaveLength(1);
      expect(probe.status()).toBe('Last edit undone');
      await command('redo');
      expect(state.tracks[0].clips).toHaveLength(2);
      expect(probe.status()).toBe('Edit redone');
      expect(execCommand).not.toHaveBeenCalled();
    });

    it.each([
      '<input type="text">',
      '<input type="number">',
      '<input type="checkbox">',
      '<textarea></textarea>',
      '<select><option>a</option></select>',
    ])('with %s focused go to the document editing command', async (html) => {
      editedSession();
      focus(html);
      await command('undo');
      await command('redo');
      expect(execCommand.mock.calls).toEqual([['undo'], ['redo']]);
      expect(state.tracks[0].clips).toHaveLength(2);
      expect(state.undoStack).toHaveLength(1);
      expect(probe.calls).toEqual([]);
    });
  });
});

describe('isTextEditing', () => {
  it.each([
    ['<input type="text">', true],
    ['<input>', true],
    ['<input type="number">', true],
    ['<input type="checkbox">', true],
    ['<textarea></textarea>', true],
    ['<select><option>a</option></select>', true],
    ['<input type="range">', false],
    ['<button>b</button>', false],
    ['<div tabindex="0">d</div>', false],
  ])('%s focused: %s', (html, want) => {
    focus(html);
    expect(isTextEditing()).toBe(want);
  });

  it('is false with nothing focused', () => {
    expect(isTextEditing()).toBe(false);
  });
});

describe('splitAtPlayhead', () => {
  beforeEach(() => {
    session();
    state.selected = { tid: 1, cid: 11 };
    state.selTrack = 2;
  });

  it('cuts at the playhead, selects the right piece and keeps the selected track', () => {
    state.cursor = 3.25;
    splitAtPlayhead();
    const [left, right] = state.tracks[0].clips;
    expect([left.id, left.start, left.duration]).toEqual([11, 2, 1.25]);
    expect(right).toMatchObject({ start: 3.25, duration: 2.75, offset: 1.75, name: 'Kick' });
    expect(state).toMatchObject({ selected: { tid: 1, cid: right.id }, selTrack: 2 });
    expect(probe.status()).toBe('Cut at 00:03.2 · the right half is selected');
    expect(state.undoStack).toHaveLength(1);
    expect(probe.calls).toEqual(['render']);
  });

  it.each([
    ['at the start', 2],
    ['0.05 s in', 2.05],
    ['0.05 s before the end', 5.95],
    ['at the end', 6],
    ['before the clip', 1],
    ['after the clip', 7],
  ])('refuses %s', (_, cursor) => {
    state.cursor = cursor;
    splitAtPlayhead();
    expect(probe.status()).toBe('Place the playhead inside the selected clip');
    expect(state.tracks[0].clips).toHaveLength(1);
    expect(state.undoStack).toHaveLength(0);
    expect(probe.calls).toEqual([]);
  });

  it('refuses a second split at the same playhead', () => {
    state.cursor = 4;
    splitAtPlayhead();
    splitAtPlayhead();
    expect(probe.status()).toBe('Place the playhead inside the selected clip');
    expect(state.tracks[0].clips).toHaveLength(2);
    expect(state.undoStack).toHaveLength(1);
  });

  it('re-plans live playback while playing', () => {
    state.playing = true;
    state.cursor = 4;
    splitAtPlayhead();
    expect(probe.calls).toEqual(['rescheduleLive', 'render']);
  });

  it('does nothing at all without a selected clip', () => {
    state.selected = null;
    state.cursor = 4;
    splitAtPlayhead();
    expect(unchanged()).toEqual({ status: 'before', undo: 0, calls: '' });
  });
});

describe('duplicateClip', () => {
  it.each([
    ['Kick', 'Kick copy'],
    ['Kick copy', 'Kick copy'],
  ])('copies %j as %j right after it, selected with its track', (name, copyName) => {
    session({ name });
    state.selected = { tid: 1, cid: 11 };
    state.selTrack = 3;
    duplicateClip();
    const copy = state.tracks[0].clips[1];
    expect(copy).toMatchObject({ name: copyName, start: 6, duration: 4, offset: 0.5 });
    expect(copy.buffer).toBe(clip11().buffer);
    expect(state).toMatchObject({ selected: { tid: 1, cid: copy.id }, selTrack: 1 });
    expect(probe.status()).toBe('Copy placed right after the original at 00:06.0 · drag it anywhere');
    expect(state.undoStack).toHaveLength(1);
  });

  it.each([
    // x, scrollLeft, clientWidth → new scrollLeft or null (stays)
    [500, 0, 1000, null],
    [740, 0, 1000, null],
    [741, 0, 1000, 621],
    [100, 200, 1000, 0],
    [199, 200, 1000, 79],
    [200, 200, 1000, null],
    [50, 0, 200, 0],
  ])('the copy at %s px with the view at %s px, %s px wide scrolls to %s', (x, scrollLeft, width, want) => {
    expect(copyScrollLeft(x, scrollLeft, width)).toBe(want);
  });

  it.each([
    [0, 600, 80, 480 - 120],
    [0, 1000, 80, 0],
    [500, 1000, 80, 480 - 120],
    [30, 1000, 10, 30],
  ])('scrolls the timeline (view %s px, %s px wide, zoom %s) to %s', (scrollLeft, width, zoom, want) => {
    session();
    state.selected = { tid: 1, cid: 11 };
    state.zoom = zoom;
    const timeline = document.getElementById('tracks')!;
    Object.defineProperty(timeline, 'clientWidth', { value: width });
    timeline.scrollLeft = scrollLeft;
    duplicateClip();
    expect(timeline.scrollLeft).toBe(want);
  });

  it('scrolls only after rendering, and re-plans while playing', () => {
    session();
    state.selected = { tid: 1, cid: 11 };
    state.playing = true;
    const timeline = document.getElementById('tracks')!;
    Object.defineProperty(timeline, 'clientWidth', { value: 300 });
    const scrollAtRender: number[] = [];
    wireHooks({ render: () => void scrollAtRender.push(timeline.scrollLeft) });
    duplicateClip();
    expect(scrollAtRender).toEqual([0]);
    expect(timeline.scrollLeft).toBe(6 * 80 - 120);
    expect(probe.calls).toEqual(['rescheduleLive']);
  });
});

describe('trimLeftToPlayhead', () => {
  beforeEach(() => {
    session({ fadeIn: 0.5 });
    state.selected = { tid: 1, cid: 11 };
  });

  it('cuts the head off up to the playhead, unrounded, without a status text', () => {
    state.cursor = 2.3;
    trimLeftToPlayhead();
    expect(clip11()).toMatchObject({ id: 11, start: 2.3, offset: 0.5 + (2.3 - 2), duration: 4 - (2.3 - 2), fadeIn: 0 });
    expect(probe.status()).toBe('before');
    expect(state.undoStack).toHaveLength(1);
    expect(state.selected).toEqual({ tid: 1, cid: 11 });
    expect(probe.calls).toEqual(['render']);
  });

  it('1 ms after the start leaves a clip 1 ms shorter', () => {
    state.cursor = 2.001;
    trimLeftToPlayhead();
    expect(clip11().duration).toBeCloseTo(3.999, 12);
    expect(clip11().fadeIn).toBe(0);
  });

  it.each([
    [2.5, 0.5],
    [2.99, 0.01],
  ])('keeps a fade-out longer than what remains, and applies no shortest length (playhead %s s in)', (cursor, left) => {
    session({ start: 0, duration: 3, fadeOut: 2 });
    state.selected = { tid: 1, cid: 11 };
    state.cursor = cursor;
    trimLeftToPlayhead();
    expect(clip11()).toMatchObject({ start: cursor, offset: 0.5 + cursor, fadeOut: 2 });
    expect(clip11().duration).toBeCloseTo(left, 12);
    expect(probe.status()).toBe('before');
  });

  it('leaves the clip order alone', () => {
    state.tracks[0].clips.push({ ...clip11(), id: 12, start: 3 });
    state.cursor = 4;
    trimLeftToPlayhead();
    expect(state.tracks[0].clips.map((c) => c.id)).toEqual([11, 12]);
  });

  it.each([
    ['at the start', 2],
    ['at the end', 6],
    ['before the clip', 0],
    ['after the clip', 9],
  ])('refuses %s', (_, cursor) => {
    state.cursor = cursor;
    trimLeftToPlayhead();
    expect(probe.status()).toBe('Place playhead within clip for trim');
    expect(clip11()).toMatchObject({ start: 2, duration: 4, offset: 0.5, fadeIn: 0.5 });
    expect(state.undoStack).toHaveLength(0);
  });

  it('does nothing at all without a selected clip', () => {
    state.selected = null;
    state.cursor = 3;
    trimLeftToPlayhead();
    expect(unchanged()).toEqual({ status: 'before', undo: 0, calls: '' });
  });
});

describe('deleteSelection', () => {
  beforeEach(() => session());

  it('removes the selected clip without asking, keeps the selected track, and undo brings it back', async () => {
    Object.assign(state, { selected: { tid: 1, cid: 11 }, selTrack: 3 });
    await deleteSelection();
    expect(state.tracks[0].clips).toEqual([]);
    expect(state).toMatchObject({ selected: null, selTrack: 3 });
    expect(probe.calls).toEqual(['render']);
    expect(probe.status()).toBe('before');
    await command('undo');
    expect(state.tracks[0].clips.map((c) => c.id)).toEqual([11]);
    expect(state.selected).toEqual({ tid: 1, cid: 11 });
  });

  it.each([
    ['an empty track goes at once', 2, false, [1, 3], 0],
    ['a track with clips goes after a yes', 3, true, [1, 2], 1],
    ['a track with clips stays after a no', 3, false, [1, 2, 3], 1],
  ])('with only a track selected: %s', async (_, selTrack, answer, want, questions) => {
    state.selTrack = selTrack;
    probe.answer = answer;
    await deleteSelection();
    expect(order()).toEqual(want);
    expect(probe.questions).toHaveLength(questions);
  });

  it('does nothing with nothing selected', async () => {
    await deleteSelection();
    expect(unchanged()).toEqual({ status: 'before', undo: 0, calls: '' });
    expect(order()).toEqual([1, 2, 3]);
  });
});

describe('setSnap', () => {
  it.each([
    [false, false, '⌁ Snap: Off', 'Snap off: clips move freely'],
    [true, true, '⌁ Snap: On', 'Snap on: clips lock to other clip edges, the playhead and the grid (hold ⌥ to move freely)'],
  ])('%s: class on %s, %j, %j', (on, hasClass, text, status) => {
    state.snapOn = !on;
    setSnap(on);
    const button = document.getElementById('snap')!;
    expect([state.snapOn, button.classList.contains('on'), button.textContent, probe.status()]).toEqual([on, hasClass, text, status]);
    expect(button.classList.contains('gel')).toBe(true);
    expect(state.undoStack).toHaveLength(0);
  });
});
