// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { undoEdit } from '../editor/history';
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import { FakeGain, FakePanner } from '../audio/fakeAudio';
import type { LiveGraph } from '../audio/types';
import { makeTrack } from '../model/fixtures';
import { latestStartEntry, renderInspector } from './inspector';

let probe: EditorProbe;

/** A fresh editor with both panel bodies; every render rebuilds them, as the real one does. */
beforeEach(() => {
  probe = freshEditor();
  document.body.insertAdjacentHTML('beforeend', '<div id="inspector"></div><div id="trackInspector"></div>');
  wireHooks({
    render: () => {
      probe.calls.push('render');
      renderInspector();
    },
    applyTrackLevels: () => void probe.calls.push('applyTrackLevels'),
  });
});

/** Vox (1) holds clips 11 and 12, Drums (2) holds 21, Bass (3) is empty. */
function session(selected: { tid: number; cid: number } | null = { tid: 1, cid: 11 }, selTrack: number | null = null) {
  state.tracks = [
    makeTrack({ id: 1, name: 'Vox', gain: 0.9, pan: -0.25 }, [
      { id: 11, name: 'Take 1', start: 1, duration: 2, gain: 0.8, fadeIn: 0.25, fadeOut: 0.5 },
      { id: 12, name: 'Take 2', start: 4 },
    ]),
    makeTrack({ id: 2, name: 'Drums' }, [{ id: 21 }]),
    makeTrack({ id: 3, name: 'Bass' }),
  ];
  state.selected = selected;
  state.selTrack = selTrack;
  renderInspector();
}

const inspector = () => document.getElementById('inspector')!;
const mixer = () => document.getElementById('trackInspector')!;
const control = (id: string) => document.getElementById(id) as HTMLInputElement;
const clip11 = () => state.tracks.find((t) => t.id === 1)!.clips.find((c) => c.id === 11)!;
const vox = () => state.tracks.find((t) => t.id === 1)!;

function fire(id: string, type: 'input' | 'change', value?: string) {
  const el = control(id);
  if (value !== undefined) el.value = value;
  el.dispatchEvent(new Event(type, { bubbles: true }));
}

/** What the panels show: "clip · its track" or the empty text, and the mixer's track name or its empty text. */
function shown(): [string, string] {
  const names = [...inspector().querySelectorAll('b')].map((b) => b.textContent);
  const nameField = document.getElementById('trackName') as HTMLInputElement | null;
  return [names.length ? names.join(' · ') : inspector().textContent!, nameField?.value ?? mixer().textContent!];
}

/** Lets a pending answer of the question sheet run to its end. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('what the panels show', () => {
  const noClip = 'Select a waveform clip to edit its gain, position and fades.';
  const noTrack = 'Click a track header (or a clip) to select a track.';

  it.each([
    ['nothing selected', null, null, noClip, noTrack],
    ['a track and no clip', null, 2, noClip, 'Drums'],
    ['a clip and another track', { tid: 1, cid: 11 }, 2, 'Take 1 · Vox', 'Drums'],
    ['a clip alone: its own track', { tid: 1, cid: 11 }, null, 'Take 1 · Vox', 'Vox'],
    ['a selected track that is gone: the clip’s track', { tid: 2, cid: 21 }, 99, 'Clip · Drums', 'Drums'],
    ['a selected clip that is gone', { tid: 2, cid: 99 }, null, noClip, 'Drums'],
  ])('%s', (_, selected, selTrack, clipText, mixerText) => {
    session(selected, selTrack);
    expect(shown()).toEqual([clipText, mixerText]);
  });

  it('writes the Clip Inspector body', () => {
    session();
    expect(inspector().innerHTML).toBe(
      '<div class="field">Clip <b title="Take 1">Take 1</b></div>' +
        '<div class="field">Track <b>Vox</b></div>' +
        '<label class="field">Start (sec) <input id="clipStart" type="number" min="0" step="0.1" value="1.00"></label>' +
        '<label class="field">Gain <input id="clipGain" type="range" min="0" max="2" step="0.01" value="0.8"></label>' +
        '<label class="field">Fade in <input id="fadeIn" type="range" min="0" max="2" step="0.05" value="0.25"></label>' +
        '<label class="field">Fade out <input id="fadeOut" type="range" min="0" max="2" step="0.05" value="0.5"></label>' +
        '<button class="gel danger wide" id="deleteClip">Delete selected clip</button>',
    );
  });

  it('writes the Track Mixer body with the other tracks in order, the first chosen', () => {
    session(null, 2);
    expect(mixer().innerHTML).toBe(
      '<div class="field col">Track name <input id="trackName" type="text" value="Drums"></div>' +
        '<label class="field">Volume <input id="trackGain" type="range" min="0" max="2" step="0.01" value="1"></label>' +
        '<label class="field">Pan L / R <input id="trackPan" type="range" min="-1" max="1" step="0.01" value="0"></label>' +
        '<div class="trackops"><button class="gel" id="tUp">▲ Move Up</button><button class="gel" id="tDown">▼ Move Down</button></div>' +
        '<div class="trackops"><select id="swapWith"><option value="1">Vox</option><option value="3">Bass</option></select>' +
        '<button class="gel" id="tSwap">⇅ Swap</button></div>' +
        '<button class="gel danger wide" id="tDelete">Delete Track</button>',
    );
    expect((control('swapWith') as unknown as HTMLSelectElement).value).toBe('1');
  });

  it('leaves the swap row out of a one-track session', () => {
    state.tracks = [makeTrack({ id: 1 })];
    state.selTrack = 1;
    renderInspector();
    expect(document.getElementById('swapWith')).toBeNull();
    expect(document.getElementById('tSwap')).toBeNull();
    expect(mixer().querySelectorAll('.trackops')).toHaveLength(1);
  });

  it('escapes names in the text, the tooltip, the name field and the swap list', () => {
    const nasty = '<img src=x onerror=alert(1)> "quoted" & more';
    state.tracks = [
      makeTrack({ id: 1, name: nasty }, [{ id: 11, name: nasty }]),
      makeTrack({ id: 2, name: nasty }),
    ];
    state.selected = { tid: 1, cid: 11 };
    renderInspector();
    expect(document.querySelector('img')).toBeNull();
    const [clipName, trackName] = inspector().querySelectorAll('b');
    expect([clipName.textContent, clipName.title, trackName.textContent]).toEqual([nasty, nasty, nasty]);
    expect(control('trackName').value).toBe(nasty);
    expect(mixer().querySelector('option')!.textContent).toBe(nasty);
  });
});

describe('one undo step per gesture', () => {
  const levelSliders = [
    ['clipGain', () => clip11().gain, 0.8, ['0.9', '1.2', '1.5'], 1.5],
    ['trackGain', () => vox().gain, 0.9, ['1.1', '1.7'], 1.7],
    ['trackPan', () => vox().pan, -0.25, ['0', '0.6'], 0.6],
  ] as const;

  it.each(levelSliders)('a %s drag is one step taken at its first movement; undo restores it', (id, read, before, moves, after) => {
    session();
    state.playing = true;
    for (const value of moves) {
      fire(id, 'input', value);
      expect(state.undoStack).toHaveLength(1);
      expect(read()).toBe(Number(value));
    }
    fire(id, 'change');
    expect(state.undoStack).toHaveLength(1);
    expect(read()).toBe(after);
    expect(probe.calls.filter((c) => c !== 'applyTrackLevels')).toEqual(['render']);

    state.playing = false;
    undoEdit();
    expect(read()).toBe(before);
  });

  it.each(levelSliders)('a key step on %s is one step of its own', (id, read) => {
    session();
    fire(id, 'change', '1');
    fire(id, 'change', '0.5');
    expect(state.undoStack).toHaveLength(2);
    expect(read()).toBe(0.5);
  });

  it('asks for the track levels at every volume movement and again at the release', () => {
    session();
    fire('trackGain', 'input', '1.2');
    fire('trackGain', 'input', '1.3');
    fire('trackGain', 'change');
    expect(probe.calls).toEqual(['applyTrackLevels', 'applyTrackLevels', 'applyTrackLevels', 'render']);
  });

  it('starts a fresh gesture on another slider after a release', () => {
    session();
    fire('clipGain', 'input', '1.1');
    fire('clipGain', 'change');
    fire('trackPan', 'input', '0.3');
    fire('trackPan', 'input', '0.4');
    fire('trackPan', 'change');
    expect(state.undoStack).toHaveLength(2);
    expect(state.undoStack[1].tracks[0]).toMatchObject({ pan: -0.25, clips: [{ gain: 1.1 }, {}] });
  });

  it.each([
    ['clipStart', '2.5', () => clip11().start, 2.5],
    ['fadeIn', '1.5', () => clip11().fadeIn, 1.5],
    ['fadeOut', '1.5', () => clip11().fadeOut, 1.5],
    ['trackName', 'Lead vocal', () => vox().name, 'Lead vocal'],
  ])('%s takes its step when committed and re-plans through afterEdit', (id, value, read, want) => {
    session();
    state.playing = true;
    fire(id, 'input', value);
    expect(state.undoStack).toHaveLength(0);
    fire(id, 'change');
    expect(read()).toBe(want);
    expect(state.undoStack).toHaveLength(1);
    expect(probe.calls).toEqual(['rescheduleLive', 'render']);
  });

  it.each([
    ['2.5', 2.5],
    ['1.23456789', 1.23456789],
    ['-3', 0],
    ['', 0],
    ['abc', 0],
    ['1e999', 0],
    ['1e9', latestStartEntry],
  ])('a start entry of "%s" puts the clip at %s', (entry, want) => {
    session();
    fire('clipStart', 'change', entry);
    expect(clip11().start).toBe(want);
    expect(state.undoStack).toHaveLength(1);
  });

  it('keeps the clip in its place in the track’s list when its start passes the next clip', () => {
    session();
    fire('clipStart', 'change', '9');
    expect(vox().clips.map((c) => c.id)).toEqual([11, 12]);
  });

  it('keeps the name when the entry is empty, and still takes the step', () => {
    session();
    fire('trackName', 'change', '');
    expect(vox().name).toBe('Vox');
    expect(state.undoStack).toHaveLength(1);
    expect(control('trackName').value).toBe('Vox');
  });

  it('binds the fresh build: the mixer shows the new name after the commit', () => {
    session();
    fire('trackName', 'change', 'Lead');
    expect(inspector().querySelectorAll('b')[1].textContent).toBe('Lead');
    fire('trackName', 'change', 'Lead 2');
    expect(vox().name).toBe('Lead 2');
    expect(state.undoStack).toHaveLength(2);
  });
});

describe('level sliders during playback', () => {
  /** Playing with a graph that holds Vox's bus and clip 11 only; the context stands at 2.5 s. */
  function playing() {
    const voxBus = { gain: new FakeGain(), pan: new FakePanner() };
    const clipGain = new FakeGain();
    state.playing = true;
    state.ctx = { currentTime: 2.5 } as AudioContext;
    state.liveGraph = { bus: new Map([[1, voxBus]]), lv: new Map([[11, clipGain]]) } as unknown as LiveGraph;
    return { pan: voxBus.pan.pan, gain: clipGain.gain };
  }

  it.each([
    ['clipGain', 'gain', 'clip 11 gain'],
    ['trackPan', 'pan', 'track 1 pan'],
  ] as const)('%s smooths its node at every movement and at the release, without a re-plan', (id, param, label) => {
    session();
    const nodes = playing();
    fire(id, 'input', '0.4');
    fire(id, 'input', '0.7');
    fire(id, 'change');
    expect(state.paramLog).toEqual([0.4, 0.7, 0.7].map((value) => ({ at: 2.5, label, value, playing: true })));
    expect(nodes[param].calls.slice(-2)).toEqual([
      ['cancelScheduledValues', 2.5],
      ['setTargetAtTime', 0.7, 2.5, 0.03],
    ]);
    expect(probe.calls).toEqual(['render']);
  });

  it.each([
    ['a clip the playback does not hold', { tid: 1, cid: 12 }, 'clipGain'],
    ['a track without a bus', { tid: 2, cid: 21 }, 'trackPan'],
  ])('leaves %s to its record', (_, selected, id) => {
    session(selected);
    playing();
    fire(id, 'input', '0.5');
    fire(id, 'change');
    expect(state.paramLog).toEqual([]);
    expect(state.undoStack).toHaveLength(1);
  });

  it('changes only the records while stopped', () => {
    session();
    state.ctx = { currentTime: 1 } as AudioContext;
    fire('clipGain', 'change', '1.5');
    fire('trackPan', 'change', '0.5');
    expect(state.paramLog).toEqual([]);
    expect([clip11().gain, vox().pan]).toEqual([1.5, 0.5]);
  });
});

describe('the Delete selected clip button', () => {
  it.each([
    ['declined', false],
    ['a failed sheet', new Error('gone')],
  ])('changes nothing when %s', async (_, answer) => {
    session({ tid: 1, cid: 11 }, 1);
    probe.answer = answer;
    control('deleteClip').click();
    await settle();
    expect(probe.questions).toEqual([['Delete selected clip?', { ok: 'Delete', danger: true }]]);
    expect(vox().clips.map((c) => c.id)).toEqual([11, 12]);
    expect(state.undoStack).toHaveLength(0);
    expect(state.selected).toEqual({ tid: 1, cid: 11 });
    expect(probe.calls).toEqual(['confirm']);
  });

  it('removes the clip after a yes: one step, no clip selected, the track stays selected, no status', async () => {
    session({ tid: 1, cid: 11 }, 1);
    state.playing = true;
    probe.answer = true;
    control('deleteClip').click();
    await settle();
    expect(vox().clips.map((c) => c.id)).toEqual([12]);
    expect(state.undoStack).toHaveLength(1);
    expect(state.undoStack[0].tracks[0].clips).toHaveLength(2);
    expect(state).toMatchObject({ selected: null, selTrack: 1 });
    expect(probe.status()).toBe('');
    expect(probe.calls).toEqual(['confirm', 'rescheduleLive', 'render']);
    expect(inspector().textContent).toBe('Select a waveform clip to edit its gain, position and fades.');
  });

  it('does nothing when the clip is gone by the time the answer comes', async () => {
    session({ tid: 1, cid: 11 }, 1);
    probe.answer = true;
    control('deleteClip').click();
    state.tracks[0].clips = state.tracks[0].clips.filter((c) => c.id !== 11);
    await settle();
    expect(state.undoStack).toHaveLength(0);
  });
});

describe('the track buttons act on the mixer’s track', () => {
  const order = () => state.tracks.map((t) => t.id);

  it.each([
    ['tUp', [2, 1, 3]],
    ['tDown', [1, 3, 2]],
  ])('%s moves Drums', (id, want) => {
    session(null, 2);
    control(id).click();
    expect(order()).toEqual(want);
    expect(state.undoStack).toHaveLength(1);
  });

  it('does nothing at either end', () => {
    session(null, 1);
    control('tUp').click();
    session(null, 3);
    control('tDown').click();
    expect(order()).toEqual([1, 2, 3]);
    expect(state.undoStack).toHaveLength(0);
  });

  it('swaps with the chosen track', () => {
    session(null, 2);
    (document.getElementById('swapWith') as HTMLSelectElement).value = '3';
    control('tSwap').click();
    expect(order()).toEqual([1, 3, 2]);
  });

  it('deletes an empty track at once and asks first about one with clips', async () => {
    session(null, 3);
    control('tDelete').click();
    await settle();
    expect(order()).toEqual([1, 2]);
    session(null, 2);
    control('tDelete').click();
    await settle();
    expect(probe.questions.map(([q]) => q)).toEqual(['Delete track “Drums” and its 1 clip?']);
    expect(order()).toEqual([1, 2, 3]);
  });
});
