// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge, HostEvent } from './bridge';

type Services = typeof import('./services');

/** The services module as a fresh page would load it, with or without a host bridge. */
async function loadServices(bridge?: Partial<HostBridge>): Promise<Services> {
  vi.resetModules();
  if (bridge) window.qrvlHost = bridge;
  else delete window.qrvlHost;
  return import('./services');
}

interface FakeHost {
  bridge: HostBridge;
  calls: { command: string; args: unknown; options: unknown }[];
  listened: string[];
  handlers: Map<string, (event: HostEvent) => void>;
}

/** A bridge whose commands answer from the table (a function may throw or return a promise). */
function fakeHost(answers: Record<string, (args: unknown) => unknown>): FakeHost {
  const host: FakeHost = { calls: [], listened: [], handlers: new Map(), bridge: null as unknown as HostBridge };
  host.bridge = {
    invoke: async (command, args, options) => {
      host.calls.push({ command, args, options });
      const answer = answers[command];
      if (!answer) throw `Command ${command} not found`;
      return answer(args);
    },
    listen: async (event, handler) => {
      host.listened.push(event);
      host.handlers.set(event, handler);
      return () => host.handlers.delete(event);
    },
  };
  return host;
}

function deferred<T>(): { promise: Promise<T>; resolve(value: T): void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const sheets = (): HTMLElement[] => [...document.querySelectorAll<HTMLElement>('.qrvl-sheet')];
const part = (key: string, sheet = sheets().at(-1)!): HTMLElement => sheet.querySelector<HTMLElement>(`[data-k="${key}"]`)!;
const pressEscape = (target: EventTarget = document.activeElement ?? document.body): void => {
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
};
const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

const fallbackInfo = { name: 'QRVL Tembrel', short: 'Tembrel', code: 'TB' };

beforeEach(() => {
  document.body.innerHTML = '';
  delete window.QRVL;
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('mergeInfo', () => {
  it.each([
    ['replaces the fields it carries', { name: 'X' }, { name: 'X', short: 'App' }],
    ['keeps extra fields', { channel: 'beta' }, { name: 'QRVL App', channel: 'beta' }],
    ['ignores an answer that is no record: null', null, { name: 'QRVL App' }],
    ['ignores an answer that is no record: text', 'QRVL', { name: 'QRVL App', short: 'App' }],
    ['ignores an answer that is no record: list', ['a'], { name: 'QRVL App' }],
  ])('%s', async (_, update, expected) => {
    const { mergeInfo, defaultInfo } = await loadServices();
    const merged = mergeInfo(defaultInfo, update);
    expect(merged).toMatchObject(expected);
    expect(merged).not.toBe(defaultInfo);
    expect(Object.keys(merged).slice(0, 6)).toEqual(['name', 'short', 'code', 'version', 'build', 'site']);
  });
});

describe('in a browser', () => {
  it('starts at once with the fallback values over the defaults, sets the icon and publishes window.QRVL', async () => {
    const s = await loadServices();
    const earlier = s.appServices.info;
    const published = await s.startAppServices({ fallbackInfo });
    expect(published).toBe(s.appServices);
    expect(window.QRVL).toBe(s.appServices);
    expect(s.appServices.inApp).toBe(false);
    expect(s.appServices.info).toEqual({ ...fallbackInfo, version: '1.0.0', build: '1', site: 'https://quorvel.example' });
    expect(earlier.name).toBe('QRVL App');
    expect(document.documentElement.style.getPropertyValue('--app-icon')).toBe(
      `url("${new URL('./app-icon.png', location.href).href}")`,
    );
  });

  it('opens links in a new browsing context without an opener', async () => {
    const s = await loadServices();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(s.openLink('https://quorvel.example/help')).toBeUndefined();
    expect(open).toHaveBeenCalledWith('https://quorvel.example/help', '_blank', 'noopener');
  });
});

describe('confirm', () => {
  it.each([
    ['the accept button', () => part('yes').click(), true],
    ['the cancel button', () => part('no').click(), false],
    ['Escape', () => pressEscape(), false],
  ])('answers through %s', async (_, answer, expected) => {
    const s = await loadServices();
    const result = s.confirm('Delete selected clip?', { ok: 'Delete', danger: true });
    answer();
    await expect(result).resolves.toBe(expected);
    expect(document.querySelector('.qrvl-overlay')).toBeNull();
  });

  it('shows escaped texts with the defaults, marks danger and focuses the accept button', async () => {
    const s = await loadServices();
    await s.startAppServices({ fallbackInfo });
    void s.confirm('Delete track “<b>Drums</b>” & co?', { danger: true });
    const sheet = sheets()[0];
    expect(sheet.getAttribute('role')).toBe('dialog');
    expect(sheet.getAttribute('aria-modal')).toBe('true');
    expect(sheet.querySelector('.qrvl-sheet-title')!.textContent).toBe('QRVL Tembrel');
    expect(sheet.querySelector('.qrvl-msg')!.textContent).toBe('Delete track “<b>Drums</b>” & co?');
    expect(sheet.querySelector('b')).toBeNull();
    expect([part('no').textContent, part('yes').textContent]).toEqual(['Cancel', 'OK']);
    expect(part('yes').className).toBe('qrvl-btn danger');
    await nextTask();
    expect(document.activeElement).toBe(part('yes'));
  });
});

describe('prompt', () => {
  const field = (): HTMLInputElement => sheets().at(-1)!.querySelector('input')!;

  it.each([
    ['the accept button with typed text', () => ((field().value = 'Night take'), part('yes').click()), 'Night take'],
    ['the accept button with an empty field', () => ((field().value = ''), part('yes').click()), ''],
    [
      'Enter in the field',
      () => field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })),
      'Untitled Session',
    ],
    ['the cancel button', () => part('no').click(), null],
    ['Escape', () => pressEscape(field()), null],
  ])('answers through %s', async (_, answer, expected) => {
    const s = await loadServices();
    const result = s.prompt('Session name', 'Untitled Session', { ok: 'Rename' });
    answer();
    await expect(result).resolves.toBe(expected);
  });

  it('shows an initial value with quotes and markup characters literally, focused and selected', async () => {
    const s = await loadServices();
    const value = `He said "hi" <img src=x onerror=alert(1)> & left`;
    void s.prompt('Session name', value, { ok: 'Rename', title: 'Rename <Session>' });
    expect(field().value).toBe(value);
    expect(sheets()[0].querySelector('img')).toBeNull();
    expect(sheets()[0].querySelector('.qrvl-sheet-title')!.textContent).toBe('Rename <Session>');
    expect([part('no').textContent, part('yes').textContent]).toEqual(['Cancel', 'Rename']);
    await nextTask();
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, value.length]);
  });
});

describe('sheets', () => {
  it('closes every open sheet with one Escape, which never reaches the window', async () => {
    const s = await loadServices();
    const seenByWindow: string[] = [];
    window.addEventListener('keydown', (e) => seenByWindow.push(e.key));
    const answers = [s.confirm('First?'), s.prompt('Second?', 'x')];
    expect(document.querySelectorAll('.qrvl-overlay')).toHaveLength(2);
    pressEscape();
    await expect(Promise.all(answers)).resolves.toEqual([false, null]);
    expect(document.querySelectorAll('.qrvl-overlay')).toHaveLength(0);
    expect(seenByWindow).toEqual([]);
    // With no sheet open the key passes again.
    pressEscape();
    expect(seenByWindow).toEqual(['Escape']);
  });

  it('calls onClose once with the first result', async () => {
    const { openSheet } = await import('./dialogs');
    const onClose = vi.fn();
    const { close } = openSheet<string>('<p>hi</p>', { wide: true, onClose });
    expect(sheets()[0].className).toBe('qrvl-sheet wide');
    close('first');
    close('second');
    pressEscape();
    expect(onClose.mock.calls).toEqual([['first']]);
  });
});

describe('toast', () => {
  it('shows plain text for 4.2 s, and a second toast restarts the full time in the same element', async () => {
    vi.useFakeTimers();
    const s = await loadServices();
    s.appServices.toast('<b>first</b>');
    const el = document.querySelector('.qrvl-toast')!;
    expect(el.textContent).toBe('<b>first</b>');
    expect(el.classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(3000);
    s.appServices.toast('second');
    expect(document.querySelectorAll('.qrvl-toast')).toHaveLength(1);
    expect(el.textContent).toBe('second');
    vi.advanceTimersByTime(4199);
    expect(el.classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(el.classList.contains('show')).toBe(false);
    expect(el.isConnected).toBe(true);
  });
});

describe('About box and Help sheet', () => {
  it('About shows the product information, opens the site and closes with OK', async () => {
    const s = await loadServices();
    await s.startAppServices({ fallbackInfo });
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    s.openAbout();
    const about = sheets()[0];
    expect(about.className).toBe('qrvl-sheet');
    expect(about.querySelector('.qrvl-sheet-title')).toBeNull();
    expect(about.querySelector('.qrvl-about-icon')!.innerHTML).toBe('');
    expect(about.querySelector('h2')!.textContent).toBe('QRVL Tembrel');
    expect(about.querySelector('.qrvl-about-by')!.textContent).toBe('Tembrel by Quorvel');
    expect(about.querySelector('.qrvl-about-ver')!.textContent).toBe('Version 1.0.0 (build 1)');
    const link = part('site', about);
    expect(link.textContent).toBe('https://quorvel.example');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(open).toHaveBeenCalledWith('https://quorvel.example', '_blank', 'noopener');
    part('ok', about).click();
    expect(document.querySelector('.qrvl-overlay')).toBeNull();
  });

  it('Help holds the guide, then the closing line with the site link, and closes with Done', async () => {
    const s = await loadServices();
    await s.startAppServices({ fallbackInfo, help: '<h4>Getting started</h4><p>Guide</p>' });
    s.openHelp();
    const help = sheets()[0];
    expect(help.className).toBe('qrvl-sheet wide');
    expect(help.querySelector('.qrvl-sheet-title')!.textContent).toBe('QRVL Tembrel Help');
    const body = help.querySelector('.qrvl-help')!;
    expect(body.firstElementChild!.outerHTML).toBe('<h4>Getting started</h4>');
    expect(body.lastElementChild!.textContent).toBe('Tembrel by Quorvel · https://quorvel.example');
    expect(part('ok', help).textContent).toBe('Done');
    part('ok', help).click();
    expect(document.querySelector('.qrvl-overlay')).toBeNull();
  });
});

describe('inside the host', () => {
  it('publishes window.QRVL only after the app_info answer, merged over the fallback, then listens for About and Help', async () => {
    const answer = deferred<unknown>();
    const host = fakeHost({ app_info: () => answer.promise });
    const s = await loadServices(host.bridge);
    const started = s.startAppServices({ fallbackInfo });
    await nextTask();
    expect(s.appServices.inApp).toBe(true);
    expect(window.QRVL).toBeUndefined();
    expect(s.appServices.info.name).toBe('QRVL Tembrel');
    expect(host.listened).toEqual([]);
    answer.resolve({ name: 'QRVL Tembrel', short: 'Tembrel', code: 'TB', version: '1.0.0', build: '2', site: 'https://quorvel.example' });
    await started;
    expect(window.QRVL).toBe(s.appServices);
    expect(s.appServices.info.build).toBe('2');
    expect(host.calls[0]).toEqual({ command: 'app_info', args: undefined, options: undefined });
    expect(host.listened).toEqual(['qrvl://about', 'qrvl://help']);
    host.handlers.get('qrvl://about')!({ event: 'qrvl://about', payload: null });
    expect(document.querySelector('.qrvl-about-ver')!.textContent).toBe('Version 1.0.0 (build 2)');
    host.handlers.get('qrvl://help')!({ event: 'qrvl://help', payload: null });
    expect(sheets()).toHaveLength(2);
  });

  it('keeps the fallback values when app_info fails, and still listens and publishes', async () => {
    const host = fakeHost({});
    const s = await loadServices(host.bridge);
    await s.startAppServices({ fallbackInfo });
    expect(s.appServices.info).toMatchObject({ ...fallbackInfo, build: '1' });
    expect(host.listened).toEqual(['qrvl://about', 'qrvl://help']);
    expect(window.QRVL).toBe(s.appServices);
  });

  it('escapes whatever the host answers before it enters the About box', async () => {
    const host = fakeHost({ app_info: () => ({ name: '<img src=x onerror=alert(1)>', build: '"2"' }) });
    const s = await loadServices(host.bridge);
    await s.startAppServices({ fallbackInfo });
    s.openAbout();
    expect(sheets()[0].querySelector('img')).toBeNull();
    expect(sheets()[0].querySelector('h2')!.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(sheets()[0].querySelector('.qrvl-about-ver')!.textContent).toBe('Version 1.0.0 (build "2")');
  });

  it('opens links through the host and shows a refusal as a toast', async () => {
    const host = fakeHost({
      open_link: (args) => {
        if ((args as { url: string }).url !== 'https://quorvel.example') throw 'Only Quorvel links can be opened.';
        return null;
      },
    });
    const s = await loadServices(host.bridge);
    await s.openLink('https://quorvel.example');
    expect(document.querySelector('.qrvl-toast')).toBeNull();
    await s.openLink('https://elsewhere.example');
    expect(host.calls.map((c) => c.args)).toEqual([{ url: 'https://quorvel.example' }, { url: 'https://elsewhere.example' }]);
    expect(document.querySelector('.qrvl-toast')!.textContent).toBe('Only Quorvel links can be opened.');
  });

  it.each([
    ['any blob, read back', (bytes: Uint8Array<ArrayBuffer>) => new Blob([bytes], { type: 'audio/wav' })],
    ['the bytes the page made, as they are', (bytes: Uint8Array<ArrayBuffer>) => ({ bytes, type: 'audio/wav' })],
  ])('hands %s to save_export as raw bytes with the encoded name, and answers the saved path', async (_, fileOf) => {
    const host = fakeHost({ save_export: () => '/home/ana/Downloads/Mix #1 (2).wav' });
    const s = await loadServices(host.bridge);
    const bytes = new Uint8Array([82, 73, 70, 70, 0, 255]);
    const path = await s.saveFile(fileOf(bytes), 'Mix #1 ¼.wav');
    expect(path).toBe('/home/ana/Downloads/Mix #1 (2).wav');
    const call = host.calls[0];
    expect(call.command).toBe('save_export');
    expect(call.args).toBeInstanceOf(Uint8Array);
    expect([...(call.args as Uint8Array)]).toEqual([...bytes]);
    expect(call.options).toEqual({ headers: { 'x-file-name': 'Mix%20%231%20%C2%BC.wav' } });
  });

  it('passes a save_export rejection to the caller unchanged', async () => {
    const host = fakeHost({
      save_export: () => {
        throw 'Permission denied (os error 13)';
      },
    });
    const s = await loadServices(host.bridge);
    await expect(s.saveFile(new Blob(['x']), 'a.wav')).rejects.toBe('Permission denied (os error 13)');
  });
});

describe('file names and saved paths', () => {
  it.each([
    ['Untitled Session.wav', 'Untitled%20Session.wav'],
    ["Take-1_(final)!~*'.wav", "Take-1_(final)!~*'.wav"],
    ['a/b\\c?d#e&f=g.wav', 'a%2Fb%5Cc%3Fd%23e%26f%3Dg.wav'],
    ['Café 🎵.wav', 'Caf%C3%A9%20%F0%9F%8E%B5.wav'],
    ['lone \uD83D surrogate', 'lone%20%EF%BF%BD%20surrogate'],
  ])('encodes %j as %j', async (name, encoded) => {
    const { encodeFileName } = await loadServices();
    expect(encodeFileName(name)).toBe(encoded);
  });

  it.each([
    ['/home/ana/Downloads/Mix.wav', 'Downloads/Mix.wav'],
    ['/Users/ana/Downloads/Downloads/Mix.wav', 'Downloads/Mix.wav'],
    ['Downloads/Mix.wav', 'Downloads/Mix.wav'],
    ['/tmp/Mix.wav', '/tmp/Mix.wav'],
    ['/home/ana/MyDownloads/Mix.wav', '/home/ana/MyDownloads/Mix.wav'],
  ])('shows %j as %j', async (path, shown) => {
    const { shortSavedPath } = await loadServices();
    expect(shortSavedPath(path)).toBe(shown);
  });
});
