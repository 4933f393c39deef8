import { describe, expect, it } from 'vitest';
import { hooks, resetHooks, wireHooks } from './hooks';
import { resetState, state } from './state';

describe('the editor state', () => {
  it('starts as a fresh page and resets to fresh lists', () => {
    state.undoStack.push({ tracks: [], cursor: 1, selected: null, selTrack: null });
    const oldStack = state.undoStack;
    Object.assign(state, { zoom: 3, sessionName: 'x', cursor: 4, snapOn: false });
    resetState();
    expect(state).toMatchObject({
      tracks: [], selected: null, selTrack: null, cursor: 0, zoom: 80, snapOn: true, sessionName: 'Untitled Session',
      undoStack: [], redoStack: [], playing: false, lowGainDb: 0, highGainDb: 0, compPercent: 40, limiterOn: true, masterLevel: 1,
      isRecording: false, clipDrag: null, trackDrag: null,
    });
    expect(state.undoStack).not.toBe(oldStack);
  });
});

describe('hooks', () => {
  it('are no-ops until wired, a sheet answering no, and reset to that', async () => {
    expect(await hooks.confirm('?')).toBe(false);
    let rendered = 0;
    wireHooks({ render: () => void rendered++, confirm: async () => true });
    hooks.render();
    expect([rendered, await hooks.confirm('?')]).toEqual([1, true]);
    resetHooks();
    hooks.render();
    expect([rendered, await hooks.confirm('?')]).toEqual([1, false]);
  });
});
