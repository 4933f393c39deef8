// Edits as a person makes them, from the input to the next paint, in the
// whole editor (buildApp: its keys, buttons and pointer editing) with trusted
// input from the runner: an undo (Control-Z) and a clip drop at 1,000 clips
// on 8 tracks, each against the same input on a session of one clip; a zoom
// step (Zoom In, 160 → 240 px/s) with one one-hour clip, against
// the same with a one-minute clip; and a scroll step of one view with the
// one-hour clip at 240 px/s, against the same with the one-minute clip.
//
// Input to next paint is the engine's own Event Timing duration of the event
// that does the work (keydown, pointerup, click) where the engine reports it
// (Chromium, for durations of 16 ms and more); otherwise, and for the scroll
// step, which has no such event, it is the time from the event's time stamp
// (the scroll's write) to the end of the next rendering update: a task posted
// from the next animation frame, which runs once that frame's style, layout
// and paint are done (the compositor's work after it is not included).
import css from '../../web/src/styles/app.css?inline';
import { viewAllowancePx } from '../../web/src/constants';
import { buildApp } from '../../web/src/app/startup';
import { pushUndo } from '../../web/src/editor/history';
import { state } from '../../web/src/editor/state';
import type { Track } from '../../web/src/model/types';
import { render } from '../../web/src/timeline/render';
import { clipSession, finish, fmt, longAudio, type Row } from '../bench-util';

type Action = { kind: 'key'; keys: string[] } | { kind: 'pointer'; path: [number, number][] };
const giveInput = (window as unknown as { benchInput(action: Action): Promise<void> }).benchInput;

const style = document.createElement('style');
style.textContent = css;
document.head.append(style);
document.body.innerHTML = '<div id="app"></div>';
buildApp();
const container = document.getElementById('tracks')!;

/** Resolves in the task after the next rendering update. */
function afterNextFrame(): Promise<number> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );
}

const supportsEventTiming = PerformanceObserver.supportedEntryTypes.includes('event');
const eventEntries: PerformanceEventTiming[] = [];
if (supportsEventTiming) {
  new PerformanceObserver((list) => eventEntries.push(...(list.getEntries() as PerformanceEventTiming[]))).observe({
    type: 'event',
    durationThreshold: 16,
    buffered: false,
  } as PerformanceObserverInit);
}

interface Sample {
  ms: number;
  source: 'event timing' | 'frame';
}

/**
 * Gives the input and times the event named `name` (the first trusted one
 * that `accept` takes) to the next paint.
 */
async function inputToPaint(action: Action, name: string, accept: (event: Event) => boolean = () => true): Promise<Sample> {
  let stamp = NaN;
  let frameEnd: Promise<number> | null = null;
  const listener = (event: Event) => {
    if (!event.isTrusted || frameEnd || !accept(event)) return;
    stamp = event.timeStamp;
    // Requested before the page's own handlers run, so it is the frame that shows their work.
    frameEnd = afterNextFrame();
  };
  window.addEventListener(name, listener, { capture: true });
  await giveInput(action);
  for (let waited = 0; !frameEnd; waited += 5) {
    if (waited > 10_000) throw new Error(`No trusted ${name} arrived for ${JSON.stringify(action)}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  const frameMs = (await frameEnd) - stamp;
  window.removeEventListener(name, listener, { capture: true });
  if (!supportsEventTiming) return { ms: frameMs, source: 'frame' };
  // Entries arrive after the paint; one under the 16 ms threshold never does.
  for (let i = 0; i < 20; i++) {
    const entry = eventEntries.find((e) => e.name === name && Math.abs(e.startTime - stamp) < 1);
    if (entry) return { ms: entry.duration, source: 'event timing' };
    await afterNextFrame();
  }
  return { ms: frameMs, source: 'frame' };
}

/** Shows the session from its start and lets the page settle. */
async function show(tracks: Track[], zoom = 80, scrollLeft = 0): Promise<void> {
  state.tracks = tracks;
  state.zoom = zoom;
  state.selected = null;
  state.selTrack = null;
  state.undoStack = [];
  state.redoStack = [];
  render();
  // The scroll paints the tiles that came near at the next frame.
  container.scrollLeft = scrollLeft;
  await afterNextFrame();
  await afterNextFrame();
}

const centre = (el: Element): [number, number] => {
  const box = el.getBoundingClientRect();
  return [box.left + box.width / 2, box.top + box.height / 2];
};

/** Undo of a one-clip nudge, by Control-Z. */
async function undo(): Promise<Sample> {
  pushUndo();
  state.tracks[0].clips[0].start += 0.5;
  render();
  await afterNextFrame();
  return inputToPaint({ kind: 'key', keys: ['Control', 'z'] }, 'keydown', (e) => (e as KeyboardEvent).key === 'z');
}

/** Drags the first clip of the first track 40 px to the right and drops it. */
async function drop(): Promise<Sample> {
  const [x, y] = centre(container.querySelector('.clip')!);
  return inputToPaint({ kind: 'pointer', path: [[x, y], [x + 5, y], [x + 20, y], [x + 40, y]] }, 'pointerup');
}

/** One click on Zoom In. */
async function zoomStep(): Promise<Sample> {
  return inputToPaint({ kind: 'pointer', path: [centre(document.getElementById('zoomIn')!)] }, 'click');
}

/** Scrolls the timeline on by one visible lane width. */
async function scrollStep(): Promise<Sample> {
  const t0 = performance.now();
  container.scrollLeft += container.clientWidth - viewAllowancePx;
  return { ms: (await afterNextFrame()) - t0, source: 'frame' };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rounds = 5;

/** Interleaved rounds of the figure's session and its reference session; medians of each. */
async function compare(
  run: () => Promise<Sample>,
  ours: () => Promise<void>,
  reference: () => Promise<void>,
): Promise<{ ours: number; reference: number; sources: string }> {
  const samples = { ours: [] as Sample[], reference: [] as Sample[] };
  for (let r = 0; r < rounds + 1; r++) {
    for (const side of ['reference', 'ours'] as const) {
      await (side === 'ours' ? ours : reference)();
      const sample = await run();
      // The first round warms up.
      if (r > 0) samples[side].push(sample);
    }
  }
  const sources = [...new Set(samples.ours.map((s) => s.source))].join(' and ');
  return { ours: median(samples.ours.map((s) => s.ms)), reference: median(samples.reference.map((s) => s.ms)), sources };
}

const tenSeconds = longAudio(10, 44100);
const thousandClips = () => show(clipSession(1000, 0, tenSeconds));
const oneClip = () => show(clipSession(1, 0, tenSeconds));

// An hour of 8 kHz stereo keeps the page's memory within reach of both engines.
const hourAudio = longAudio(3600, 8000);
const minuteAudio = longAudio(60, 8000);
const single = (audio: AudioBuffer): Track[] => {
  const [track] = clipSession(1, 0, audio);
  track.clips[0].duration = audio.duration;
  return [track];
};
const hour = single(hourAudio);
const minute = single(minuteAudio);
// Half an hour in; the minute from its start.
const zoomHour = () => show(hour, 160, 1800 * 160);
const zoomMinute = () => show(minute, 160, 0);
const scrollHour = () => show(hour, 240, 1800 * 240);
const scrollMinute = () => show(minute, 240, 0);

const lines: string[] = [];
const rows: Row[] = [];
const figures: [string, () => Promise<Sample>, () => Promise<void>, () => Promise<void>, string][] = [
  ['undo (Control-Z) → next paint, 1,000 clips on 8 tracks', undo, thousandClips, oneClip, 'the same with 1 clip'],
  ['clip drop → next paint, 1,000 clips on 8 tracks', drop, thousandClips, oneClip, 'the same with 1 clip'],
  ['zoom step (Zoom In, 160 → 240 px/s) → next paint, one one-hour clip', zoomStep, zoomHour, zoomMinute, 'the same with a one-minute clip'],
  ['scroll step (one view) → next frame, one one-hour clip at 240 px/s', scrollStep, scrollHour, scrollMinute, 'the same with a one-minute clip'],
];
for (const [figure, run, ours, reference, referenceName] of figures) {
  const result = await compare(run, ours, reference);
  lines.push(`${figure}: ${fmt(result.ours)} ms (${result.sources}), ${referenceName} ${fmt(result.reference)} ms; medians of ${rounds}`);
  rows.push({ group: 'Timeline input', figure, ours: result.ours, reference: result.reference, referenceName, unit: 'ms', goal: '≤ 100 ms' });
}
finish(lines, rows);
