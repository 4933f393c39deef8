// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeContext, fakeDecoded, useAsLiveContext } from '../audio/fakeAudio';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { pushUndo, takeSnapshot, undoEdit } from '../editor/history';
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import { nextId } from '../model/ids';
import { chooseFiles, clipNameFromFile, importChosenFiles, importDropped, importFiles, ingestBuffers, loadedText } from './import';

let probe: EditorProbe;
let ctx: FakeContext;

/** A file the fake decoder reads as `seconds` of audio with `channels` channels; "bad" files fail. */
function audioFile(name: string, seconds = 2, channels = 2): File {
  return new File([seconds < 0 ? 'bad' : `${seconds}:${channels}`], name);
}

beforeEach(() => {
  probe = freshEditor();
  wireHooks({ zoomToFit: () => void probe.calls.push('zoomToFit') });
  ctx = new FakeContext();
  ctx.decode = (bytes) => {
    const text = new TextDecoder().decode(bytes);
    if (text === 'bad') return new Error('EncodingError');
    const [seconds, channels] = text.split(':').map(Number);
    return fakeDecoded(seconds, channels, ctx.sampleRate);
  };
  useAsLiveContext(ctx);
});
afterEach(() => vi.unstubAllGlobals());

describe('clipNameFromFile', () => {
  it.each([
    ['take.wav', 'take'],
    ['take.final.wav', 'take.final'],
    ['noext', 'noext'],
    ['a.', 'a.'],
    ['.wav', ''],
  ])('%s → “%s”', (file, name) => expect(clipNameFromFile(file)).toBe(name));
});

describe('loadedText', () => {
  it.each([
    [3.5, 2, 48000, 'Loaded take.wav · 00:03.5 · 2 ch · 48 kHz'],
    [65.35, 1, 44100, 'Loaded take.wav · 01:05.3 · 1 ch · 44.1 kHz'],
    [1, 6, 22050, 'Loaded take.wav · 00:01.0 · 6 ch · 22.05 kHz'],
  ])('%d s, %d ch at %d Hz', (seconds, channels, rate, text) => {
    expect(loadedText('take.wav', fakeDecoded(seconds, channels, rate))).toBe(text);
  });
});

describe('importFiles', () => {
  it('three files into an empty session: three tracks, clips at the playhead, the last selected, view fitted', async () => {
    state.cursor = 1.25;
    await importFiles([audioFile('a.wav', 1), audioFile('b.wav', 2), audioFile('c.final.wav', 3.5, 1)]);
    expect(state.tracks.map((t) => [t.name, t.clips.map((c) => [c.name, c.start, c.duration, c.offset, c.gain])])).toEqual([
      ['Audio 1', [['a', 1.25, 1, 0, 1]]],
      ['Audio 2', [['b', 1.25, 2, 0, 1]]],
      ['Audio 3', [['c.final', 1.25, 3.5, 0, 1]]],
    ]);
    const [last] = state.tracks[2].clips;
    expect(last.id).toBe(state.tracks[2].id + 1);
    expect(state.selected).toEqual({ tid: state.tracks[2].id, cid: last.id });
    expect(state.undoStack).toHaveLength(3);
    expect(probe.status()).toBe('Loaded c.final.wav · 00:03.5 · 1 ch · 48 kHz');
    expect(probe.calls.at(-1)).toBe('zoomToFit');
  });

  it('gives back the file’s bytes once they are decoded', async () => {
    // Node has no ArrayBuffer.prototype.transfer yet; this one detaches as the engines' does.
    Object.defineProperty(ArrayBuffer.prototype, 'transfer', {
      value(this: ArrayBuffer, length: number) {
        structuredClone(this, { transfer: [this] });
        return new ArrayBuffer(length);
      },
      configurable: true,
    });
    try {
      const decoded: ArrayBuffer[] = [];
      const decode = ctx.decode;
      ctx.decode = (bytes) => (decoded.push(bytes), decode(bytes));
      await importFiles([audioFile('a.wav', 2)]);
      expect(state.tracks[0].clips[0].duration).toBe(2);
      expect(decoded.map((bytes) => bytes.byteLength)).toEqual([0]);
    } finally {
      delete (ArrayBuffer.prototype as { transfer?: unknown }).transfer;
    }
  });

  it('a file that fails in the middle is reported and skipped', async () => {
    const status = document.getElementById('status')!;
    const statuses: (string | null)[] = [];
    const collect = (records: MutationRecord[]) =>
      statuses.push(...records.flatMap((r) => [...r.addedNodes].map((n) => n.textContent)));
    const observer = new MutationObserver(collect);
    observer.observe(status, { childList: true });
    await importFiles([audioFile('a.wav'), audioFile('broken.wav', -1), audioFile('c.wav')]);
    collect(observer.takeRecords());
    expect(statuses).toEqual([
      'Decoding a.wav…',
      'Loaded a.wav · 00:02.0 · 2 ch · 48 kHz',
      'Decoding broken.wav…',
      'Could not decode broken.wav',
      'Decoding c.wav…',
      'Loaded c.wav · 00:02.0 · 2 ch · 48 kHz',
    ]);
    expect(state.tracks.map((t) => t.clips[0].name)).toEqual(['a', 'c']);
    expect(state.undoStack).toHaveLength(2);
  });

  it('with a target, every file goes into that track at the playhead, appended in order; selTrack stays', async () => {
    state.tracks = [makeTrack({ id: 7 }, [{ id: 8, start: 20, duration: 1 }])];
    state.selTrack = 7;
    state.cursor = 3;
    await importFiles([audioFile('x.wav'), audioFile('y.wav')], 7);
    expect(state.tracks).toHaveLength(1);
    expect(state.tracks[0].clips.map((c) => [c.name, c.start])).toEqual([
      ['Clip', 20],
      ['x', 3],
      ['y', 3],
    ]);
    expect(state.selTrack).toBe(7);
    // The session held a clip already: no zoom to fit, the last "Loaded" text stays.
    expect(probe.calls).not.toContain('zoomToFit');
    expect(probe.status()).toBe('Loaded y.wav · 00:02.0 · 2 ch · 48 kHz');
  });

  it('a target deleted before its file decoded gets a new track instead', async () => {
    await importFiles([audioFile('x.wav')], 99);
    expect(state.tracks.map((t) => t.name)).toEqual(['Audio 1']);
  });

  it('undo right after importing into an empty session leaves no track', async () => {
    await importFiles([audioFile('a.wav')]);
    undoEdit();
    expect(state.tracks).toEqual([]);
  });

  it.each([
    ['the file cannot be read', () => {
      const gone = audioFile('gone.wav');
      gone.arrayBuffer = () => Promise.reject(new DOMException('The file was removed', 'NotReadableError'));
      return gone;
    }],
    ['the decoder throws at once', () => {
      ctx.decodeAudioData = () => {
        throw new TypeError('Failed to execute decodeAudioData');
      };
      return audioFile('gone.wav');
    }],
    ['the file is empty, which the decoder would never answer', () => {
      ctx.decodeAudioData = () => new Promise<AudioBuffer>(() => {});
      return new File([], 'gone.wav');
    }],
    ['the decoder answers with no frames', () => audioFile('gone.wav', 0)],
  ])('when %s, the file is reported; tracks, selection, history and ids stay as they were', async (_, failingFile) => {
    state.tracks = [makeTrack({ id: 1 }, [{ id: 2, start: 0, duration: 1 }])];
    state.selected = { tid: 1, cid: 2 };
    state.cursor = 4;
    pushUndo();
    state.redoStack = [takeSnapshot()];
    const before = structuredClone({ ...state, ctx: null });
    const idBefore = nextId();
    await importFiles([failingFile()]);
    expect(probe.status()).toBe('Could not decode gone.wav');
    expect({ ...state, ctx: null }).toEqual(before);
    expect(nextId()).toBe(idBefore + 1);
    expect(probe.calls).toEqual([]);
  });

  it('only failures: nothing changes and nothing is fitted', async () => {
    await importFiles([audioFile('x.txt', -1)]);
    expect([state.tracks, state.undoStack]).toEqual([[], []]);
    expect(probe.status()).toBe('Could not decode x.txt');
    expect(probe.calls).not.toContain('zoomToFit');
  });
});

describe('the import controls', () => {
  function picker(files: File[]): HTMLInputElement {
    document.body.insertAdjacentHTML('beforeend', '<input id="files" type="file" multiple hidden>');
    const input = document.getElementById('files') as HTMLInputElement;
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    return input;
  }

  it('an add-clip pick goes to its track, then the target is cleared', async () => {
    state.tracks = [makeTrack({ id: 4 })];
    const input = picker([audioFile('a.wav'), audioFile('b.wav')]);
    let opened = 0;
    input.addEventListener('click', () => opened++);
    chooseFiles(4);
    expect([opened, input.dataset.track]).toEqual([1, '4']);
    await importChosenFiles();
    expect(state.tracks[0].clips.map((c) => c.name)).toEqual(['a', 'b']);
    expect(input.dataset.track).toBeUndefined();
  });

  it('the Import button forgets an earlier add-clip target', async () => {
    state.tracks = [makeTrack({ id: 4 })];
    picker([audioFile('a.wav')]);
    chooseFiles(4);
    chooseFiles();
    await importChosenFiles();
    expect(state.tracks.map((t) => t.clips.length)).toEqual([0, 1]);
  });

  // Track 1's pick is read slowly; track 2 is pressed and picked around the moment that import finishes.
  it.each([
    ['before the second press', ['finish 1', 'press 2', 'pick 2', 'finish 2']],
    ['between the second press and its pick', ['press 2', 'finish 1', 'pick 2', 'finish 2']],
    ['while the second pick decodes', ['press 2', 'pick 2', 'finish 1', 'finish 2']],
    ['after the second pick has landed', ['press 2', 'pick 2', 'finish 2', 'finish 1']],
  ])('two add-clip picks: the first finishing %s leaves the second its own track', async (_, steps) => {
    state.tracks = [makeTrack({ id: 1 }), makeTrack({ id: 2 })];
    const input = picker([]);
    const slowFile = (name: string, seconds: number) => {
      const file = audioFile(name, seconds);
      const read = file.arrayBuffer.bind(file);
      let release!: () => void;
      const released = new Promise<void>((resolve) => (release = resolve));
      file.arrayBuffer = () => released.then(read);
      return { file, release };
    };
    const picks = [slowFile('long.wav', 3), slowFile('short.wav', 1)];
    const imports: Promise<void>[] = [];
    const pickAndImport = (n: number) => {
      Object.defineProperty(input, 'files', { value: [picks[n].file], configurable: true });
      imports[n] = importChosenFiles();
    };
    chooseFiles(1);
    pickAndImport(0);
    for (const step of steps) {
      const n = Number(step.at(-1)) - 1;
      if (step.startsWith('press')) chooseFiles(n + 1);
      else if (step.startsWith('pick')) pickAndImport(n);
      else {
        picks[n].release();
        await imports[n];
      }
    }
    expect(state.tracks.map((t) => [t.id, t.clips.map((c) => c.name)])).toEqual([
      [1, ['long']],
      [2, ['short']],
    ]);
    expect([input.dataset.track, input.value]).toEqual([undefined, '']);
  });

  it('a drop imports its files into new tracks; a drop without files does nothing', async () => {
    let prevented = 0;
    const drop = (files: File[]) =>
      ({ preventDefault: () => prevented++, dataTransfer: { files } }) as unknown as DragEvent;
    const fitted = new Promise<void>((resolve) => wireHooks({ zoomToFit: resolve }));
    importDropped(drop([]));
    importDropped(drop([audioFile('d.wav')]));
    await fitted;
    expect(prevented).toBe(2);
    expect(state.tracks.map((t) => t.clips[0].name)).toEqual(['d']);
  });
});

describe('ingestBuffers', () => {
  it('adds a track per record with its clip at 0 s, without undo step, selection or status', () => {
    state.tracks = [makeTrack({ id: 1, name: 'Audio 1' })];
    state.cursor = 9;
    ingestBuffers([
      { name: 'one', buffer: fakeDecoded(1.5) },
      { name: 'two', buffer: fakeDecoded(2) },
    ]);
    expect(state.tracks.map((t) => [t.name, t.clips.map((c) => [c.name, c.start, c.duration])])).toEqual([
      ['Audio 1', []],
      ['Audio 2', [['one', 0, 1.5]]],
      ['Audio 3', [['two', 0, 2]]],
    ]);
    expect([state.undoStack, state.selected, probe.status()]).toEqual([[], null, '']);
    expect(probe.calls.at(-1)).toBe('render');
  });
});
