// @vitest-environment happy-dom
// Recording inside the desktop host: the host records the take and answers
// it as a WAV file; the page never opens an input of its own.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import { toggleRecording } from './record';
import { addRecordButton, useTakeDecodingContext } from './recordFixtures';

/** The host's answers, set per test; the bridge is in place before the page's modules load. */
const host = vi.hoisted(() => {
  const answers: Record<string, () => Promise<unknown>> = {};
  const invoke = vi.fn((command: string, _args?: unknown) => answers[command]());
  const listeners = new Map<string, (event: { event: string; payload: unknown }) => void>();
  const listen = async (event: string, handler: (event: { event: string; payload: unknown }) => void) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  };
  const emit = (event: string) => listeners.get(event)?.({ event, payload: null });
  window.qrvlHost = { invoke, listen };
  return { answers, invoke, listeners, emit };
});

let probe: EditorProbe;
let button: HTMLElement;
const getUserMedia = vi.fn();

/** Resolves with the status text once it starts with `prefix`. */
function statusBecomes(prefix: string): Promise<string> {
  const status = document.getElementById('status')!;
  return new Promise((resolve) => {
    const look = () => status.textContent?.startsWith(prefix) && resolve(status.textContent);
    new MutationObserver(look).observe(status, { childList: true, characterData: true, subtree: true });
  });
}

beforeEach(() => {
  probe = freshEditor();
  button = addRecordButton();
  useTakeDecodingContext();
  host.invoke.mockClear();
  host.listeners.clear();
  host.answers.microphone_start = async () => null;
  host.answers.microphone_stop = async () => new Blob(['2:2'], { type: 'audio/wav' });
  getUserMedia.mockClear();
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
});

describe('toggleRecording inside the host', () => {
  it('asks the host for a take at the live rate and imports what it answers', async () => {
    const imported = new Promise<void>((resolve) => wireHooks({ zoomToFit: resolve }));
    await toggleRecording();
    expect(host.invoke.mock.calls.map(([command, args]) => [command, args])).toEqual([['microphone_start', { rate: 48000 }]]);
    expect([state.isRecording, probe.status(), button.innerHTML]).toEqual([
      true,
      'Recording microphone…',
      '<span class="ico rec">■</span> Stop Recording',
    ]);

    let handOver!: () => void;
    const onItsWay = new Promise<void>((resolve) => (handOver = resolve));
    host.answers.microphone_stop = () => onItsWay.then(() => new Blob(['2:2'], { type: 'audio/wav' }));
    const loaded = statusBecomes('Loaded ');
    await toggleRecording();
    // A second press while the take is on its way asks for it once.
    await toggleRecording();
    handOver();
    expect(await loaded).toMatch(/^Loaded Recording \S.*\.wav · 00:02\.0 · 2 ch · 48 kHz$/);
    await imported;
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(['microphone_start', 'microphone_stop']);
    expect([state.isRecording, button.innerHTML, button.classList.contains('on')]).toEqual([
      false,
      '<span class="ico rec">●</span> Record',
      false,
    ]);
    const [clip] = state.tracks.flatMap((track) => track.clips);
    expect([clip.name.startsWith('Recording '), clip.name.endsWith('.wav'), clip.duration]).toEqual([true, false, 2]);
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it('a host that cannot record: the failure text, idle, and the next press starts afresh', async () => {
    host.answers.microphone_start = () => Promise.reject('Connection refused');
    await toggleRecording();
    expect([probe.status(), state.isRecording, button.innerHTML]).toEqual([
      'Microphone permission denied or unavailable',
      false,
      '<span class="ico rec">●</span> Record',
    ]);
    host.answers.microphone_start = async () => null;
    await toggleRecording();
    expect(state.isRecording).toBe(true);
  });

  it('a take the host cannot hand over is reported under its name', async () => {
    host.answers.microphone_stop = () => Promise.reject('The take holds no audio.');
    await toggleRecording();
    const reported = statusBecomes('Could not decode ');
    await toggleRecording();
    expect(await reported).toMatch(/^Could not decode Recording \S.*\.wav$/);
    expect([state.isRecording, state.tracks]).toEqual([false, []]);
  });
});

describe('a take whose input the host loses', () => {
  const idle = ['<span class="ico rec">●</span> Record', false];
  const kept = async () => new Blob(['3.5:1'], { type: 'audio/wav' });
  const keptText = 'Microphone input lost · the take up to 00:03.5 was kept';

  it.each([
    { when: 'while recording', early: false, take: kept, says: keptText, clips: 1 },
    { when: 'before the page heard that it started', early: true, take: kept, says: keptText, clips: 1 },
    {
      when: 'with nothing the host could hand over',
      early: false,
      take: () => Promise.reject('The take holds no audio.'),
      says: 'Microphone input lost · nothing of the take could be kept',
      clips: 0,
    },
  ])('ends there $when: the take is collected once, the button is idle and the status says so', async ({ early, take, says, clips }) => {
    host.answers.microphone_stop = take;
    const said = statusBecomes('Microphone input lost');
    if (early) {
      host.answers.microphone_start = async () => {
        host.emit('qrvl://microphone-lost');
        return null;
      };
    }
    await toggleRecording();
    if (!early) host.emit('qrvl://microphone-lost');
    expect(await said).toBe(says);
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(['microphone_start', 'microphone_stop']);
    expect([state.isRecording, button.innerHTML, button.classList.contains('on')]).toEqual([false, ...idle]);
    expect(state.tracks.flatMap((track) => track.clips).map((clip) => [clip.duration])).toEqual(clips ? [[3.5]] : []);
    // Nothing listens for a loss once the take has ended.
    expect(host.listeners.size).toBe(0);
  });

  it('a loss told after Stop was pressed changes nothing', async () => {
    await toggleRecording();
    await toggleRecording();
    host.emit('qrvl://microphone-lost');
    expect(await statusBecomes('Loaded ')).toMatch(/^Loaded Recording /);
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(['microphone_start', 'microphone_stop']);
  });
});
