// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTrack } from '../model/fixtures';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { state } from '../editor/state';
import type { HostEvent } from './bridge';
import { hostEventHandlers } from './hostEvents';

const view = vi.hoisted(() => ({ zoomBy: vi.fn(), zoomToFit: vi.fn() }));
vi.mock('../timeline/view', () => view);

/** A stand-in for the host's script bridge that records subscriptions and emits events. */
function fakeBridge() {
  const handlers = new Map<string, (event: HostEvent) => void>();
  const order: string[] = [];
  return {
    order,
    listen: async (event: string, handler: (event: HostEvent) => void) => {
      order.push(event);
      handlers.set(event, handler);
      return () => void handlers.delete(event);
    },
    emit(event: string, payload?: unknown) {
      handlers.get(event)?.(arguments.length > 1 ? { event, payload } : ({ event } as HostEvent));
    },
  };
}

let probe: EditorProbe;
let bridge: ReturnType<typeof fakeBridge>;
beforeEach(async () => {
  probe = freshEditor();
  view.zoomBy.mockClear();
  view.zoomToFit.mockClear();
  bridge = fakeBridge();
  for (const { event, action } of hostEventHandlers) await bridge.listen(event, action);
  state.tracks = [makeTrack({ id: 1 }, [{ id: 11, name: 'Kick', start: 0, duration: 2 }])];
  state.selected = { tid: 1, cid: 11 };
});

const openSheet = () => document.body.insertAdjacentHTML('beforeend', '<div class="qrvl-overlay"><div class="qrvl-sheet"></div></div>');
const clipNames = () => state.tracks[0].clips.map((c) => c.name);

describe('host events', () => {
  it('are listened for in menu order: the three zoom events, then commands, then the sound server', () => {
    expect(bridge.order).toEqual(['qrvl://zoom-fit', 'qrvl://zoom-in', 'qrvl://zoom-out', 'qrvl://cmd', 'qrvl://sound-output']);
  });

  it('qrvl://cmd with "clip-duplicate" duplicates the selected clip', () => {
    bridge.emit('qrvl://cmd', 'clip-duplicate');
    expect(clipNames()).toEqual(['Kick', 'Kick copy']);
    expect(probe.status()).toBe('Copy placed right after the original at 00:02.0 · drag it anywhere');
  });

  it('qrvl://cmd takes its payload as text', () => {
    bridge.emit('qrvl://cmd', ['snap']);
    expect(state.snapOn).toBe(false);
  });

  it.each([['no-such-command'], [''], [null], [42], [{}]])('qrvl://cmd with %j does nothing', (payload) => {
    bridge.emit('qrvl://cmd', payload);
    expect([clipNames(), probe.status(), probe.calls, state.undoStack.length]).toEqual([['Kick'], '', [], 0]);
  });

  it('qrvl://cmd without a payload does nothing', () => {
    bridge.emit('qrvl://cmd');
    expect([clipNames(), probe.status(), probe.calls]).toEqual([['Kick'], '', []]);
  });

  it('qrvl://cmd is dropped while a sheet is open', () => {
    openSheet();
    for (const name of ['clip-duplicate', 'undo', 'snap', 'clip-delete']) bridge.emit('qrvl://cmd', name);
    expect([clipNames(), probe.status(), state.snapOn]).toEqual([['Kick'], '', true]);
  });

  it("qrvl://cmd undo and redo go to a sheet's focused field, not the session; other commands stay dropped", () => {
    const execCommand = vi.fn(() => true);
    Object.assign(document, { execCommand });
    bridge.emit('qrvl://cmd', 'clip-duplicate');
    openSheet();
    document.querySelector('.qrvl-sheet')!.innerHTML = '<input class="qrvl-input" type="text">';
    document.querySelector<HTMLInputElement>('.qrvl-input')!.focus();
    for (const name of ['undo', 'redo', 'clip-duplicate', 'clip-delete']) bridge.emit('qrvl://cmd', name);
    expect(execCommand.mock.calls).toEqual([['undo'], ['redo']]);
    expect([clipNames(), state.undoStack.length, state.redoStack.length]).toEqual([['Kick', 'Kick copy'], 1, 0]);
  });

  it.each([
    [false],
    [true],
  ])('the zoom events act (sheet open: %s)', (sheet) => {
    if (sheet) openSheet();
    bridge.emit('qrvl://zoom-in', null);
    bridge.emit('qrvl://zoom-out', null);
    bridge.emit('qrvl://zoom-fit', null);
    expect(view.zoomBy.mock.calls).toEqual([[1.5], [1 / 1.5]]);
    expect(view.zoomToFit).toHaveBeenCalledTimes(1);
  });
});
