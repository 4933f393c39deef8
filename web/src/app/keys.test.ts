// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTrack } from '../model/fixtures';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import type { ClipDrag } from '../timeline/dragTypes';
import { isTypingTarget, keyAction, onWindowKeyDown, type KeyContext, type KeyPress } from './keys';

const { play } = vi.hoisted(() => ({ play: vi.fn() }));
vi.mock('../audio/transport', () => ({ play, stop: vi.fn() }));

function press(key: string, mods: string = '', code = key.length === 1 ? `Key${key.toUpperCase()}` : key): KeyPress {
  return {
    key,
    code,
    metaKey: mods.includes('cmd'),
    ctrlKey: mods.includes('ctrl'),
    altKey: mods.includes('alt'),
    shiftKey: mods.includes('shift'),
  };
}
const space = (mods = '') => press(' ', mods, 'Space');
const quiet: KeyContext = { dragging: false, sheetOpen: false, textEditing: false, typingTarget: false };

describe('keyAction', () => {
  it.each<[string, KeyPress, Partial<KeyContext>, ReturnType<typeof keyAction>]>([
    ['Escape during a drag', press('Escape'), { dragging: true }, 'cancel-drag'],
    ['Escape during a drag with a sheet open', press('Escape'), { dragging: true, sheetOpen: true }, 'cancel-drag'],
    ['Escape with no drag', press('Escape'), {}, null],
    ['S during a drag', press('s'), { dragging: true }, 'split'],
    ['Space', space(), {}, 'play'],
    ['Shift-Space', space('shift'), {}, 'play'],
    ['Space on another layout (key is not a blank)', press('x', '', 'Space'), {}, 'play'],
    ['S', press('s'), {}, 'split'],
    ['Shift-S', press('S', 'shift'), {}, 'split'],
    ['a key in the S position of another layout', press('o', '', 'KeyS'), {}, null],
    ['Delete', press('Delete'), {}, 'delete'],
    ['Backspace', press('Backspace'), {}, 'delete'],
    ['Shift-Delete', press('Delete', 'shift'), {}, 'delete'],
    ['Option-S', press('ß', 'alt', 'KeyS'), {}, null],
    ['Option-Space', space('alt'), {}, null],
    ['Option-Delete', press('Delete', 'alt'), {}, null],
    ['Option-Command-Up', press('ArrowUp', 'alt cmd'), {}, null],
    ['Command-Z', press('z', 'cmd'), {}, 'undo'],
    ['Control-Z', press('z', 'ctrl'), {}, 'undo'],
    ['Shift-Command-Z', press('Z', 'cmd shift'), {}, 'redo'],
    ['Shift-Control-Z', press('Z', 'ctrl shift'), {}, 'redo'],
    ['Command-Option-Z', press('Ω', 'cmd alt', 'KeyZ'), {}, null],
    ['Control-Option-Z', press('z', 'ctrl alt'), {}, null],
    ['Command-Z in a text field', press('z', 'cmd'), { textEditing: true, typingTarget: true }, 'undo'],
    ['Command-D', press('d', 'cmd'), {}, 'duplicate'],
    ['Control-D', press('d', 'ctrl'), {}, 'duplicate'],
    ['Shift-Command-D', press('D', 'cmd shift'), {}, 'duplicate'],
    ['Command-D in a text field', press('d', 'cmd'), { textEditing: true, typingTarget: true }, null],
    ['Command-D on a checkbox', press('d', 'cmd'), { textEditing: true }, null],
    ['Command-S', press('s', 'cmd'), {}, null],
    ['Command-Space', space('cmd'), {}, null],
    ['Command-Backspace', press('Backspace', 'cmd'), {}, null],
    ['Shift-Command-N', press('N', 'cmd shift'), {}, null],
    ['Space in a text field', space(), { textEditing: true, typingTarget: true }, null],
    ['S in a text field', press('s'), { textEditing: true, typingTarget: true }, null],
    ['Delete in a text field', press('Delete'), { textEditing: true, typingTarget: true }, null],
    ['Space on a checkbox', space(), { textEditing: true }, 'play'],
    ['S on a range slider', press('s'), {}, 'split'],
    ['Space with a sheet open', space(), { sheetOpen: true }, null],
    ['Command-Z with a sheet open', press('z', 'cmd'), { sheetOpen: true }, null],
    ['Delete with a sheet open', press('Delete'), { sheetOpen: true }, null],
    ['a key without a key value', { ...press(''), key: undefined as unknown as string, code: '' }, {}, null],
    ['A', press('a'), {}, null],
  ])('%s → %s', (_, keys, ctx, want) => {
    expect(keyAction(keys, { ...quiet, ...ctx })).toBe(want);
  });
});

describe('isTypingTarget', () => {
  it.each([
    ['<input type="text">', true],
    ['<input type="number">', true],
    ['<input>', true],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<input type="range">', false],
    ['<input type="checkbox">', false],
    ['<button></button>', false],
    ['<div></div>', false],
  ])('%s: %s', (html, want) => {
    document.body.innerHTML = html;
    expect(isTypingTarget(document.body.firstElementChild)).toBe(want);
  });

  it('is false for the window itself', () => {
    expect(isTypingTarget(window)).toBe(false);
  });
});

describe('onWindowKeyDown', () => {
  let probe: EditorProbe;
  let cancelled: number;
  beforeEach(() => {
    probe = freshEditor();
    play.mockClear();
    cancelled = 0;
    wireHooks({ cancelClipDrag: () => void cancelled++ });
    window.addEventListener('keydown', onWindowKeyDown);
    state.tracks = [makeTrack({ id: 1 }, [{ id: 11, start: 0, duration: 4 }]), makeTrack({ id: 2 })];
    state.selected = { tid: 1, cid: 11 };
    state.cursor = 2;
  });
  afterEach(() => {
    window.removeEventListener('keydown', onWindowKeyDown);
  });

  /** Dispatches a key press that bubbles to the window; true when its default was prevented. */
  function keydown(target: EventTarget, keys: KeyPress): boolean {
    const event = new KeyboardEvent('keydown', { ...keys, bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  it.each([
    ['Space toggles playback', space(), true, () => expect(play).toHaveBeenCalledTimes(1)],
    ['S splits and keeps its default', press('s'), false, () => expect(state.tracks[0].clips).toHaveLength(2)],
    ['Delete deletes the clip', press('Delete'), true, () => expect(state.tracks[0].clips).toHaveLength(0)],
    ['Control-D duplicates', press('d', 'ctrl'), true, () => expect(state.tracks[0].clips).toHaveLength(2)],
    ['Command-Z undoes', press('z', 'cmd'), true, () => expect(probe.status()).toBe('No edits to undo')],
    ['Command-Shift-Z redoes', press('Z', 'cmd shift'), true, () => expect(probe.status()).toBe('Nothing to redo')],
    ['Command-E keeps its default for the menu', press('e', 'cmd'), false, () => expect(probe.calls).toEqual([])],
  ])('%s', (_, keys, prevented, check) => {
    expect(keydown(document.body, keys)).toBe(prevented);
    check();
  });

  it('acts on every auto-repeat of Space', () => {
    for (let i = 0; i < 3; i++) keydown(document.body, { ...space(), repeat: true } as KeyPress);
    expect(play).toHaveBeenCalledTimes(3);
  });

  it('with a range slider focused lets Space, S and Delete through to the editor', () => {
    document.body.insertAdjacentHTML('beforeend', '<input type="range" id="zoom">');
    const slider = document.getElementById('zoom')!;
    slider.focus();
    expect(keydown(slider, space())).toBe(true);
    keydown(slider, press('s'));
    expect(state.tracks[0].clips).toHaveLength(2);
    keydown(slider, press('Backspace'));
    expect(play).toHaveBeenCalledTimes(1);
    expect(state.tracks[0].clips).toHaveLength(1);
  });

  it('with a text field focused leaves Space, S and Delete to the field and sends Command-Z to its own undo', () => {
    const execCommand = vi.fn(() => true);
    Object.assign(document, { execCommand });
    document.body.insertAdjacentHTML('beforeend', '<input type="text" id="name">');
    const field = document.getElementById('name')!;
    field.focus();
    expect([space(), press('s'), press('Delete')].map((k) => keydown(field, k))).toEqual([false, false, false]);
    expect(keydown(field, press('d', 'cmd'))).toBe(false);
    expect(keydown(field, press('z', 'cmd'))).toBe(true);
    expect(play).not.toHaveBeenCalled();
    expect(state.tracks[0].clips).toHaveLength(1);
    expect(execCommand.mock.calls).toEqual([['undo']]);
    expect(probe.status()).toBe('');
  });

  it('does nothing while a sheet is open', () => {
    document.body.insertAdjacentHTML('beforeend', '<div class="qrvl-overlay"><div class="qrvl-sheet"></div></div>');
    for (const keys of [space(), press('s'), press('Delete'), press('z', 'cmd'), press('d', 'cmd'), press('Escape')]) {
      expect(keydown(document.body, keys)).toBe(false);
    }
    expect(play).not.toHaveBeenCalled();
    expect(state.tracks[0].clips).toHaveLength(1);
    expect(probe.status()).toBe('');
  });

  it.each([
    ['moved', true],
    ['not moved', false],
  ])('Escape cancels a clip drag (%s), even with a sheet open, and nothing else', (_, moved) => {
    state.clipDrag = { kind: 'move', tid: 1, cid: 11, moved } as ClipDrag;
    document.body.insertAdjacentHTML('beforeend', '<div class="qrvl-overlay"></div>');
    expect(keydown(document.body, press('Escape'))).toBe(false);
    expect(cancelled).toBe(1);
    state.clipDrag = null;
    keydown(document.body, press('Escape'));
    expect(cancelled).toBe(1);
  });
});
