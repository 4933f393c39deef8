// Shared by the page benchmarks: timing, the rows handed to the runner, and
// the page fixtures (the editor's own layout and style sheet, long audio).
import css from '../web/src/styles/app.css?inline';
import { layoutHtml } from '../web/src/app/layout';
import { creditLine, siteUrl } from '../web/src/app/links';
import type { Clip, Track } from '../web/src/model/types';

export interface Timing {
  bestMs: number;
  medianMs: number;
}

/** What is timed: a call, or a call with untimed preparation before each run. */
export type Subject = (() => unknown) | { before: () => void; run: () => unknown };

/** Shortest stretch one sample is timed over, ms: some engines coarsen the clock to 1 ms. */
const sampleMs = 25;

const collectGarbage = () => (globalThis as { gc?: () => void }).gc?.();

/** Mean time of one call over `reps` calls, ms; a promise is awaited. */
async function sample(subject: Subject, reps: number): Promise<number> {
  const { before, run } = typeof subject === 'function' ? { before: null, run: subject } : subject;
  collectGarbage();
  let ms = 0;
  for (let r = 0; r < reps; r++) {
    before?.();
    const t0 = performance.now();
    const result = run();
    if (result instanceof Promise) await result;
    ms += performance.now() - t0;
  }
  return ms / reps;
}

/**
 * Times every subject over `rounds` rounds, after one warm-up call each. A
 * round takes one sample of each subject in turn, so a busy machine slows a
 * figure and its reference alike; a sample repeats fast calls until it lasts
 * about 25 ms. Best and median time of one call per subject; the best is
 * what the rows report, as the least disturbed by other work on the machine.
 */
export async function timeRounds<K extends string>(subjects: Record<K, Subject>, rounds = 5): Promise<Record<K, Timing>> {
  const names = Object.keys(subjects) as K[];
  const reps = new Map<K, number>();
  const samples = new Map<K, number[]>();
  for (const name of names) {
    const warmMs = await sample(subjects[name], 1);
    reps.set(name, Math.max(1, Math.ceil(sampleMs / Math.max(0.01, warmMs))));
    samples.set(name, []);
  }
  for (let r = 0; r < rounds; r++) {
    for (const name of names) samples.get(name)!.push(await sample(subjects[name], reps.get(name)!));
  }
  const result = {} as Record<K, Timing>;
  for (const name of names) {
    const ms = samples.get(name)!.sort((a, b) => a - b);
    result[name] = { bestMs: ms[0], medianMs: ms[Math.floor(ms.length / 2)] };
  }
  return result;
}

export const fmt = (value: number, digits = 1) => value.toFixed(digits);

/** One figure of the final table; the runner adds the engine. */
export interface Row {
  group: string;
  figure: string;
  ours: number;
  /** null for a figure without a reference, such as a growth exponent. */
  reference: number | null;
  referenceName: string;
  unit: string;
  goal: string;
  higherIsBetter?: boolean;
}

/** Hands the detail lines and the table rows to the runner. */
export function finish(lines: string[], rows: Row[]): void {
  (window as unknown as { benchDone(report: { lines: string[]; rows: Row[] }): void }).benchDone({ lines, rows });
}

/** The editor's window layout with its style sheet, so that the timeline has its real size. */
export function mountEditor(): HTMLElement {
  const style = document.createElement('style');
  style.textContent = css;
  document.head.append(style);
  document.body.innerHTML = `<div id="app">${layoutHtml({ siteUrl, creditLine })}</div>`;
  return document.getElementById('tracks')!;
}

/** The timeline's tile canvases that hold pixels. */
export function paintedTiles(container: HTMLElement): HTMLCanvasElement[] {
  return [...container.querySelectorAll<HTMLCanvasElement>('canvas.tile')].filter((c) => c.dataset.drawn === '1');
}

/**
 * Swaps the painted tiles for copies that never held pixels, as a render
 * hands them to the painting pass: the first draw onto a canvas costs extra.
 */
export function unpaintTiles(container: HTMLElement): void {
  for (const canvas of paintedTiles(container)) {
    const copy = canvas.cloneNode() as HTMLCanvasElement;
    for (const name of ['width', 'height', 'data-drawn']) copy.removeAttribute(name);
    canvas.replaceWith(copy);
  }
}

/**
 * `seconds` of stereo audio at `rate`: one second of a sweeping tone with a
 * little noise, different per channel, repeated to the full length.
 */
export function longAudio(seconds: number, rate: number): AudioBuffer {
  const audio = new AudioBuffer({ length: seconds * rate, sampleRate: rate, numberOfChannels: 2 });
  for (let c = 0; c < 2; c++) {
    const data = audio.getChannelData(c);
    let seed = 12345 + c;
    for (let i = 0; i < rate; i++) {
      seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
      data[i] = 0.8 * Math.sin(i * (0.01 + i * 1e-7) + c) + (seed / 2 ** 32 - 0.5) * 0.1;
    }
    for (let filled = rate; filled < data.length; filled *= 2) data.copyWithin(filled, 0, Math.min(filled, data.length - filled));
  }
  return audio;
}

/** 8 tracks holding `clips` clips of 10 s of `audio` in turn, overlapping by 2 s, the first at `from` seconds. */
export function clipSession(clips: number, from: number, audio: AudioBuffer): Track[] {
  let id = 1;
  const tracks: Track[] = Array.from({ length: 8 }, (_, t) => ({
    id: id++,
    name: `Audio ${t + 1}`,
    color: '#6bccd5',
    mute: false,
    solo: false,
    gain: 1,
    pan: 0,
    clips: [],
  }));
  for (let c = 0; c < clips; c++) {
    const track = tracks[c % 8];
    const start = from + track.clips.length * 8;
    track.clips.push({ id: id++, name: `Take ${c}`, buffer: audio, start, offset: 0, duration: 10, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false } satisfies Clip);
  }
  return tracks;
}

/** Markup of `count` bare boxes, absolutely placed side by side: the floor of any markup with as many elements. */
export function bareBoxesHtml(count: number): string {
  let boxes = '';
  for (let i = 0; i < count - 1; i++) boxes += `<div style="position:absolute;left:${i * 8}px;width:8px;height:8px"></div>`;
  return `<div style="position:relative;width:${count * 8}px;height:800px">${boxes}</div>`;
}
