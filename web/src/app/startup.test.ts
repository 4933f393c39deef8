// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { hooks, resetHooks, wireHooks } from '../editor/hooks';
import { pushUndo } from '../editor/history';
import { resetState, state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import { confirm } from './services';
import { buildApp, renameSession, resizeSettleMs, settled, wire } from './startup';

// Every id another part of the page looks its element up by.
const layoutIds = [
  'status', 'time', 'meterL', 'meterR', 'tracks', 'inspector', 'trackInspector', 'session', 'trackCount',
  'zoomText', 'zoom', 'files', 'low', 'high', 'comp', 'limiter', 'master', 'rename', 'save', 'export',
  'import', 'addtrack', 'split', 'trim', 'duplicate', 'delclip', 'snap', 'undo', 'redo', 'zoomOut',
  'zoomFit', 'zoomIn', 'rewind', 'play', 'record', 'siteLink',
];

const el = <T extends HTMLElement = HTMLElement>(id: string): T => document.getElementById(id) as T;
const field = (): HTMLInputElement => document.querySelector<HTMLInputElement>('.qrvl-sheet input')!;
const button = (key: string): HTMLElement => document.querySelector<HTMLElement>(`.qrvl-sheet [data-k="${key}"]`)!;

// The page is built once, as in real life: its window handlers stay attached.
let render: ReturnType<typeof vi.fn<() => void>>;
/** Lets every pending promise callback run. */
const settledPromises = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** Every listener buildApp attached, in order, named by its element's id or "window". */
const attached: { on: string; type: string; listener: unknown }[] = [];

beforeAll(() => {
  document.body.innerHTML = '<div id="app"></div>';
  resetHooks();
  // The window carries its own addEventListener; the elements share their EventTarget's.
  const targets: EventTarget[] = [window, Object.getPrototypeOf(Node.prototype) as EventTarget];
  const originals = targets.map((target) => Object.getOwnPropertyDescriptor(target, 'addEventListener')!);
  for (const target of targets) {
    const add = target.addEventListener;
    target.addEventListener = function (this: EventTarget, type: string, listener, options) {
      attached.push({ on: this === window ? 'window' : (this as Element).id, type, listener });
      add.call(this, type, listener, options);
    };
  }
  try {
    buildApp();
  } finally {
    targets.forEach((target, i) => Object.defineProperty(target, 'addEventListener', originals[i]));
  }
});

beforeEach(() => {
  resetState();
  render = vi.fn<() => void>();
  wireHooks({ render });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('buildApp', () => {
  it('writes every element id of the layout exactly once, inside one .app root', () => {
    const root = document.getElementById('app')!;
    expect(root.children).toHaveLength(1);
    expect(root.firstElementChild!.className).toBe('app');
    for (const id of layoutIds) expect(document.querySelectorAll(`#${id}`), id).toHaveLength(1);
  });

  it.each([
    ['low', 'range', '-18', '18', '1', '0'],
    ['high', 'range', '-18', '18', '1', '0'],
    ['comp', 'range', '0', '100', '1', '40'],
    ['master', 'range', '0', '1.5', '0.01', '1'],
    ['zoom', 'range', '0', '1000', '1', null],
  ])('#%s is a %s from %s to %s in steps of %s at %s', (id, type, min, max, step, value) => {
    const input = el<HTMLInputElement>(id);
    expect([input.type, input.min, input.max, input.step, input.getAttribute('value')]).toEqual([type, min, max, step, value]);
  });

  it('offers the file picker for several audio files, hidden, and the limiter on', () => {
    const files = el<HTMLInputElement>('files');
    expect([files.type, files.multiple, files.hidden, files.accept]).toEqual([
      'file', true, true, 'audio/*,.wav,.mp3,.m4a,.flac,.aiff,.aif,.aac',
    ]);
    expect(el<HTMLInputElement>('limiter').checked).toBe(true);
  });

  it('attaches the handlers in the window’s order, the master controls before the window’s and the timeline’s', () => {
    const clicks = ['import', 'files change', 'addtrack', 'play', 'rewind', 'record', 'split', 'trim', 'export',
      'save', 'siteLink', 'rename', 'duplicate', 'delclip', 'snap', 'undo', 'redo', 'zoom input', 'zoomFit',
      'zoomIn', 'zoomOut'].map((line) => (line.includes(' ') ? line : `${line} click`));
    const master = ['low', 'high', 'comp', 'limiter', 'master'].flatMap((id) => [`${id} input`, `${id} change`]);
    const rest = ['window keydown', 'window dragover', 'window drop', 'window resize', 'tracks scroll'];
    const order = [...clicks, ...master, ...rest];
    const lines = attached.slice(0, order.length);
    expect(lines.map(({ on, type }) => `${on} ${type}`)).toEqual(order);
    // One handler serves both events of a master control.
    const handler = (line: string) => lines[order.indexOf(line)].listener;
    for (const id of ['low', 'high', 'comp', 'limiter', 'master']) {
      expect(handler(`${id} input`), id).toBe(handler(`${id} change`));
    }
  });

  it('renders once at its end and installs the timeline and the confirmation sheet for the other parts', () => {
    expect(document.querySelector('#tracks > .empty #emptyImport')).not.toBeNull();
    expect([el('trackCount').textContent, el('zoomText').textContent, el<HTMLInputElement>('zoom').value]).toEqual([
      '0 tracks',
      '80 px/s',
      '883',
    ]);
    expect(hooks.confirm).toBe(confirm);
  });
});

describe('Rename', () => {
  it.each([
    ['a typed name', 'Night Session', 'Night Session', 1],
    ['blanks only, kept as typed', '   ', '   ', 1],
    ['an empty text', '', 'Untitled Session', 0],
  ])('answered with %s', async (_, typed, name, renders) => {
    const done = renameSession();
    field().value = typed;
    button('yes').click();
    await done;
    expect(state.sessionName).toBe(name);
    expect(render).toHaveBeenCalledTimes(renders);
  });

  it('is asked by the Rename button with the current name, the accept label "Rename" and the app’s title', () => {
    state.sessionName = 'Demo';
    el('rename').click();
    expect(document.querySelector('.qrvl-sheet-title')!.textContent).toBe('QRVL App');
    expect(document.querySelector('.qrvl-msg')!.firstChild!.textContent).toBe('Session name');
    expect(field().value).toBe('Demo');
    expect(button('yes').textContent).toBe('Rename');
    button('no').click();
  });

  it('keeps the name when cancelled with Escape', async () => {
    const done = renameSession();
    field().value = 'Never mind';
    field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    await done;
    expect(state.sessionName).toBe('Untitled Session');
    expect(render).not.toHaveBeenCalled();
  });

  it('offers a name holding markup as text in its field', async () => {
    state.sessionName = '<img src=x onerror=alert(1)>';
    const done = renameSession();
    expect(field().value).toBe('<img src=x onerror=alert(1)>');
    expect(document.querySelector('.qrvl-sheet img')).toBeNull();
    button('yes').click();
    await done;
    expect(state.sessionName).toBe('<img src=x onerror=alert(1)>');
  });
});

describe('Undo and Redo buttons', () => {
  it('act on the session even while a text field has focus', () => {
    pushUndo();
    state.tracks.push(makeTrack({ name: 'Drums' }));
    const nameField = document.createElement('input');
    nameField.type = 'text';
    document.body.appendChild(nameField);
    nameField.focus();
    el('undo').click();
    expect([state.tracks.length, el('status').textContent]).toEqual([0, 'Last edit undone']);
    el('redo').click();
    expect([state.tracks.map((t) => t.name), el('status').textContent]).toEqual([['Drums'], 'Edit redone']);
    el('redo').click();
    expect(el('status').textContent).toBe('Nothing to redo');
    expect(render).toHaveBeenCalledTimes(2);
    nameField.remove();
  });
});

describe('site link', () => {
  it('opens the maker’s site outside the page instead of following "#"', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    el('siteLink').dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(open).toHaveBeenCalledWith('https://quorvel.example', '_blank', 'noopener');
    expect(el('siteLink').textContent).toBe('https://quorvel.example');
  });
});

describe('window resize', () => {
  it('renders once, 120 ms after the last of a burst of resize events', () => {
    vi.useFakeTimers();
    for (let i = 0; i < 5; i++) {
      window.dispatchEvent(new Event('resize'));
      vi.advanceTimersByTime(resizeSettleMs - 20);
    }
    expect(render).not.toHaveBeenCalled();
    vi.advanceTimersByTime(20);
    expect(render).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(render).toHaveBeenCalledTimes(1);
  });

  it('settled calls again for a later burst', () => {
    vi.useFakeTimers();
    const action = vi.fn();
    const poke = settled(action, 50);
    poke();
    vi.advanceTimersByTime(50);
    poke();
    poke();
    vi.advanceTimersByTime(50);
    expect(action).toHaveBeenCalledTimes(2);
  });
});

describe('wire', () => {
  it('attaches every line and detaches them all with one call', () => {
    const seen: string[] = [];
    const detach = wire([
      { on: 'element', id: 'save', events: ['click'], action: () => seen.push('save') },
      { on: 'window', events: ['keyup'], action: (e) => seen.push(`window ${e.type}`) },
      { on: 'element', id: 'export', events: ['click', 'keyup'], action: (e) => seen.push(`export ${e.type}`) },
      { on: 'host', event: 'qrvl://cmd', action: () => seen.push('host') },
    ]);
    el('save').click();
    el('export').dispatchEvent(new Event('keyup', { bubbles: true }));
    expect(seen).toEqual(['save', 'export keyup', 'window keyup']);
    detach();
    el('save').click();
    el('export').click();
    window.dispatchEvent(new Event('keyup'));
    expect(seen).toHaveLength(3);
  });

  it('refuses a line for an element the layout lacks', () => {
    expect(() => wire([{ on: 'element', id: 'nowhere', events: ['click'], action: () => {} }])).toThrow('#nowhere');
  });

  it('listens for host events only through a bridge that can listen, and stops listening on detach', async () => {
    vi.resetModules();
    const handlers = new Map<string, () => void>();
    window.qrvlHost = {
      invoke: async () => null,
      listen: async (event, handler) => {
        handlers.set(event, () => handler({ event, payload: null }));
        return () => handlers.delete(event);
      },
    };
    try {
      const fresh = await import('./startup');
      const heard: string[] = [];
      const detach = fresh.wire([
        { on: 'host', event: 'qrvl://zoom-in', action: (e) => heard.push(e.event) },
        { on: 'host', event: 'qrvl://cmd', action: (e) => heard.push(e.event) },
      ]);
      await settledPromises();
      expect([...handlers.keys()]).toEqual(['qrvl://zoom-in', 'qrvl://cmd']);
      handlers.get('qrvl://cmd')!();
      expect(heard).toEqual(['qrvl://cmd']);
      detach();
      await settledPromises();
      expect(handlers.size).toBe(0);
    } finally {
      delete window.qrvlHost;
    }
  });
});
