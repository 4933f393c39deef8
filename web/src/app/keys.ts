// The window's key handler. Control acts like Command; Command-Z, Shift-
// Command-Z and Command-D are the page's own, every other Command key is left
// to the native menu's key equivalents. Space is recognised by its physical
// key, S, Z and D by the character the key produces. An open sheet silences
// every shortcut; only Escape during a clip drag comes before that test.
import { play } from '../audio/transport';
import { hooks } from '../editor/hooks';
import { state } from '../editor/state';
import { command, deleteSelection, isTextEditing, sheetIsOpen, splitAtPlayhead } from './commands';

export type KeyAction = 'cancel-drag' | 'undo' | 'redo' | 'duplicate' | 'play' | 'split' | 'delete';

/** The parts of a key press the handler reads. */
export type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>;

export interface KeyContext {
  /** A clip is pressed (a clip-drag state exists). */
  dragging: boolean;
  sheetOpen: boolean;
  /** The document's focused element is a form field other than a range slider. */
  textEditing: boolean;
  /** The key press is aimed at a field that types: not a range slider, not a checkbox. */
  typingTarget: boolean;
}

/** The actions whose key press must not also do its default (scrolling, pressing a button, the browser's undo). */
const ownedKeys: ReadonlySet<KeyAction> = new Set(['undo', 'redo', 'duplicate', 'play', 'delete']);

export function keyAction(press: KeyPress, ctx: KeyContext): KeyAction | null {
  // Some synthetic key events (form autofill) carry no key at all.
  const key = typeof press.key === 'string' ? press.key : '';
  if (key === 'Escape' && ctx.dragging) return 'cancel-drag';
  if (ctx.sheetOpen) return null;
  const k = key.toLowerCase();
  if ((press.metaKey || press.ctrlKey) && !press.altKey) {
    if (k === 'z') return press.shiftKey ? 'redo' : 'undo';
    if (k === 'd' && !ctx.textEditing) return 'duplicate';
    return null;
  }
  if (ctx.typingTarget || press.metaKey || press.ctrlKey || press.altKey) return null;
  if (press.code === 'Space') return 'play';
  if (k === 's') return 'split';
  if (key === 'Delete' || key === 'Backspace') return 'delete';
  return null;
}

/** A field that types the key: range sliders and checkboxes let the editor's keys through. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (target instanceof HTMLInputElement) return target.type !== 'range' && target.type !== 'checkbox';
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/** The window's keydown listener (bubbling phase), auto-repeats included. */
export function onWindowKeyDown(event: KeyboardEvent): void {
  const action = keyAction(event, {
    dragging: state.clipDrag !== null,
    sheetOpen: sheetIsOpen(),
    textEditing: isTextEditing(),
    typingTarget: isTypingTarget(event.target),
  });
  if (!action) return;
  if (ownedKeys.has(action)) event.preventDefault();
  switch (action) {
    case 'cancel-drag':
      hooks.cancelClipDrag();
      return;
    case 'undo':
    case 'redo':
      void command(action);
      return;
    case 'duplicate':
      void command('clip-duplicate');
      return;
    case 'play':
      play();
      return;
    case 'split':
      splitAtPlayhead();
      return;
    case 'delete':
      void deleteSelection();
      return;
    default: {
      const unknown: never = action;
      throw new Error(`Unhandled key action ${String(unknown)}`);
    }
  }
}
