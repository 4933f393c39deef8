// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import { takeName, takeType, toggleRecording } from './record';
import { addRecordButton, useTakeDecodingContext } from './recordFixtures';

class FakeTrack {
  stopped = false;
  stop(): void {
    this.stopped = true;
  }
}

class FakeStream {
  tracks = [new FakeTrack()];
  getTracks(): FakeTrack[] {
    return this.tracks;
  }
}

/** What the fake recorder does; changed per test. */
const recorderSetup = { mimeType: 'audio/webm;codecs=opus', failOnStart: false, chunks: ['2:1'] };

class FakeRecorder extends EventTarget {
  static made: FakeRecorder[] = [];
  mimeType = recorderSetup.mimeType;
  started = false;
  constructor(public stream: FakeStream) {
    super();
    FakeRecorder.made.push(this);
  }
  start(): void {
    if (recorderSetup.failOnStart) throw new Error('NotSupportedError');
    this.started = true;
  }
  stop(): void {
    for (const chunk of recorderSetup.chunks) {
      this.dispatchEvent(Object.assign(new Event('dataavailable'), { data: new Blob([chunk]) }));
    }
    this.dispatchEvent(new Event('stop'));
  }
}

let probe: EditorProbe;
let streams: FakeStream[];
let grant: () => Promise<FakeStream>;
const getUserMedia = vi.fn((constraints: MediaStreamConstraints) => {
  expect(constraints).toEqual({ audio: true });
  return grant();
});

const button = () => document.getElementById('record')!;

beforeEach(() => {
  probe = freshEditor();
  addRecordButton();
  useTakeDecodingContext();
  streams = [];
  grant = async () => {
    const stream = new FakeStream();
    streams.push(stream);
    return stream;
  };
  getUserMedia.mockClear();
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  FakeRecorder.made = [];
  Object.assign(recorderSetup, { mimeType: 'audio/webm;codecs=opus', failOnStart: false, chunks: ['2:1'] });
  vi.stubGlobal('MediaRecorder', FakeRecorder);
});

afterEach(() => vi.unstubAllGlobals());

describe('take type and name', () => {
  const at = new Date(2026, 0, 2, 14, 5, 9);
  it.each([
    ['audio/mp4', 'audio/mp4', '.m4a'],
    ['AUDIO/MP4;codecs=mp4a.40.2', 'audio/mp4;codecs=mp4a.40.2', '.m4a'],
    ['audio/aac', 'audio/aac', '.m4a'],
    ['audio/webm;codecs=opus', 'audio/webm;codecs=opus', '.webm'],
    ['audio/ogg', 'audio/ogg', '.webm'],
    ['audio/wav', 'audio/wav', '.wav'],
    ['', 'audio/webm', '.webm'],
  ])('%s → %s, %s', (reported, type, extension) => {
    expect(takeType(reported)).toBe(type);
    expect(takeName(takeType(reported), at)).toBe(`Recording ${at.toLocaleTimeString()}${extension}`);
  });
});

describe('toggleRecording', () => {
  it('records a take and imports it as a clip on a new track', async () => {
    const imported = new Promise<void>((resolve) => wireHooks({ zoomToFit: resolve }));
    await toggleRecording();
    expect(state.isRecording).toBe(true);
    expect(button().innerHTML).toBe('<span class="ico rec">■</span> Stop Recording');
    expect(button().classList.contains('on')).toBe(true);
    expect(probe.status()).toBe('Recording microphone…');

    await toggleRecording();
    expect(state.isRecording).toBe(false);
    expect(button().innerHTML).toBe('<span class="ico rec">●</span> Record');
    expect(button().classList.contains('on')).toBe(false);
    expect(streams[0].tracks[0].stopped).toBe(true);
    await imported;
    const [track] = state.tracks;
    expect(track.clips).toHaveLength(1);
    expect(track.clips[0].name).toMatch(/^Recording .+$/);
    expect(track.clips[0].duration).toBe(2);
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('ignores a press while an earlier one still waits for the microphone', async () => {
    let release!: () => void;
    const waiting = new Promise<void>((resolve) => (release = resolve));
    const real = grant;
    grant = async () => {
      await waiting;
      return real();
    };
    const first = toggleRecording();
    await toggleRecording();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(state.isRecording).toBe(false);
    release();
    await first;
    expect([state.isRecording, FakeRecorder.made.length]).toEqual([true, 1]);
  });

  it.each<[string, () => void, boolean]>([
    ['access refused', () => (grant = () => Promise.reject(new DOMException('denied', 'NotAllowedError'))), false],
    ['no media recorder', () => vi.stubGlobal('MediaRecorder', undefined), true],
    ['a recorder that cannot start', () => void (recorderSetup.failOnStart = true), true],
  ])('%s: the failure text, idle, and a granted input released', async (_name, arrange, granted) => {
    arrange();
    await toggleRecording();
    expect(probe.status()).toBe('Microphone permission denied or unavailable');
    expect(state.isRecording).toBe(false);
    expect(button().innerHTML).toBe('<span class="ico rec">●</span> Record');
    expect(streams.length).toBe(granted ? 1 : 0);
    expect(streams.every((s) => s.tracks[0].stopped)).toBe(true);
    // The next press starts afresh.
    Object.assign(recorderSetup, { failOnStart: false });
    vi.stubGlobal('MediaRecorder', FakeRecorder);
    grant = async () => new FakeStream();
    await toggleRecording();
    expect(state.isRecording).toBe(true);
  });

  it('a take with nothing decodable is reported under its name', async () => {
    recorderSetup.chunks = [];
    const status = document.getElementById('status')!;
    const reported = new Promise<void>((resolve) =>
      new MutationObserver(() => status.textContent?.startsWith('Could not') && resolve()).observe(status, { childList: true }),
    );
    await toggleRecording();
    await toggleRecording();
    await reported;
    expect(probe.status()).toMatch(/^Could not decode Recording .+\.webm$/);
    expect(state.tracks).toEqual([]);
  });
});
