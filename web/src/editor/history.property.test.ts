// @vitest-environment happy-dom
// Model-based test of editing: random command sequences drive the real editor
// through the entry points the page uses (imports, also ones that finish
// decoding while other commands run, and scripted ones; the clip commands; the
// edits of a drag's release and of the mute and solo buttons; the side panels;
// the track commands, also with their question left open; undo, redo and the
// export) while a plain model of the session and of both undo stacks follows
// along. After every command the two must agree exactly, and the session, its
// snapshots and the playback plan must keep their invariants; at the end,
// undoing everything must bring back the start and redoing everything the end.
// The model does not redo the edit arithmetic: where a trim or a split moves
// an edge, and where the plan places a clip, it checks what the editor did
// against what must hold (the other edge stays, the audio stays in place, the
// pieces abut, an edge within reach is met) and takes the values over; the
// unit tests' tables pin them exactly.
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { command, deleteSelection, duplicateClip, splitAtPlayhead, trimLeftToPlayhead } from '../app/commands';
import { FakeContext, fakeDecoded, useAsLiveContext } from '../audio/fakeAudio';
import { buildMasterChain } from '../audio/master';
import { schedulePlayback } from '../audio/schedule';
import { delayAllowanceFrames, exportMix, warmUpFrames } from '../io/export';
import { maxExportFrames } from '../io/wav';
import { importFiles, ingestBuffers } from '../io/import';
import { moveClip, trimClip } from '../model/edit';
import { planPlayback } from '../model/mix';
import { nextId } from '../model/ids';
import type { Clip, ClipRef, PlanEntry, Track } from '../model/types';
import { renderInspector } from '../panels/inspector';
import { freshEditor, type EditorProbe } from './fixtures';
import { afterEdit, pushUndo, undoLimit } from './history';
import { hooks, wireHooks } from './hooks';
import { state } from './state';
import { byId } from './status';
import { moveTrackBy, swapTracks, trackPalette } from './tracks';

// ---------------------------------------------------------------------------
// The model: plain records, changed by the editing rules.

/**
 * Decoded lengths of the test sources, seconds, each a whole number of frames
 * at the decoder's rate: two shorter than the shortest piece, one exactly that
 * long, one off the microsecond grid.
 */
const sources = [0, 0.03, 0.05, 1 / 3, 0.5, 2, 10];
const shortest = 0.05;
const epsilon = 0.000001;
/** Ids no record ever has. */
const unknownIds = [0, -1, 1e9, NaN];

interface MClip {
  id: number;
  name: string;
  /** Length of the clip's decoded source. */
  source: number;
  start: number;
  offset: number;
  duration: number;
  gain: number;
  fadeIn: number;
  fadeOut: number;
}

interface MTrack {
  id: number;
  name: string;
  color: string;
  mute: boolean;
  solo: boolean;
  gain: number;
  pan: number;
  clips: MClip[];
}

/** Everything an undo step covers. */
interface MSession {
  tracks: MTrack[];
  cursor: number;
  selected: ClipRef | null;
  selTrack: number | null;
}

const micro = (t: number) => Math.round(t * 1e6) / 1e6 + 0;
const end = (c: MClip) => micro(c.start + c.duration);

class Model {
  undo: MSession[] = [];
  redo: MSession[] = [];
  /** Snapshots that fell off the bottom of the undo stack. */
  dropped = 0;
  /** Tracks were added by a script, bypassing undo. */
  scripted = false;
  /** Imports still decoding, oldest first. */
  pending: { target: number | null; source: number }[] = [];
  /** The track a delete question is open for. */
  asking: number | null = null;
  /** Playback runs (the transport itself is not part of this test). */
  playing = false;
  /** The last command must have re-planned live playback. */
  replans = false;
  /** The editor's id counter is one page-wide sequence: the model predicts every id it hands out. */
  constructor(public now: MSession, public next: number) {}

  id(): number {
    return this.next++;
  }

  /** One undo step, then the change; an edit of what is heard re-plans a running playback. */
  edit(change: (s: MSession) => void, heard = true): void {
    this.replans = heard && this.playing;
    this.undo.push(structuredClone(this.now));
    if (this.undo.length > 60) {
      this.undo.shift();
      this.dropped++;
    }
    this.redo = [];
    change(this.now);
  }

  track(tid: number | null): MTrack | null {
    return this.now.tracks.find((t) => t.id === tid) ?? null;
  }

  clip(ref: ClipRef | null): { track: MTrack; clip: MClip } | null {
    const track = ref ? this.track(ref.tid) : null;
    const clip = track?.clips.find((c) => c.id === ref!.cid);
    return track && clip ? { track, clip } : null;
  }

  /** The track the Track Mixer shows. */
  mixerTrack(): MTrack | null {
    return this.track(this.now.selTrack ?? this.now.selected?.tid ?? null) ?? this.clip(this.now.selected)?.track ?? null;
  }

  newTrack(): MTrack {
    const numbers = this.now.tracks.map((t) => Number(/^Audio (\d+)$/.exec(t.name)?.[1] ?? 0));
    const n = 1 + Math.max(this.now.tracks.length, ...numbers);
    const color = trackPalette[(n - 1) % trackPalette.length];
    const track: MTrack = { id: this.id(), name: `Audio ${n}`, color, mute: false, solo: false, gain: 1, pan: 0, clips: [] };
    this.now.tracks.push(track);
    return track;
  }
}

function sortByStart(clips: MClip[]): void {
  clips.sort((a, b) => a.start - b.start || a.id - b.id);
}

/** The clips heard from `t0`, in track and stored order: every clip that has not ended, on tracks that mute and solo leave (or all). */
function heardClips(s: MSession, t0: number, includeMuted: boolean): { tid: number; clip: MClip }[] {
  const soloing = s.tracks.some((t) => t.solo);
  return s.tracks
    .filter((track) => includeMuted || !(track.mute || (soloing && !track.solo)))
    .flatMap((track) => track.clips.filter((c) => end(c) > t0 + epsilon).map((clip) => ({ tid: track.id, clip })));
}

/** Whether `a` lies within `microseconds` of `b` (each rounding to the microsecond moves a value by at most half of one). */
const near = (a: number, b: number, microseconds: number) => Math.abs(a - b) <= microseconds * epsilon + 1e-9;

/**
 * Checks where an edit put a clip's moved edge: within its reach (`from` …
 * `to`; where the two limits cross, `from` wins), and short of the asked
 * place only at a limit that the asked place lies beyond.
 */
function checkReach(moved: number, asked: number, from: number, to: number, what: string): void {
  const upTo = Math.max(from, to);
  const atLimit = (near(moved, from, 0.5) && asked < from) || (near(moved, upTo, 0.5) && asked > upTo);
  const ok = moved >= from - epsilon / 2 && moved <= upTo + epsilon / 2 && (near(moved, asked, 0.5) || atLimit);
  expect(ok, `${what} at ${moved}, asked ${asked}, reach ${from} … ${upTo}`).toBe(true);
}

/** A moved left edge keeps the clip's end where it was and its audio where it was on the timeline. */
function checkLeftEdgeMoved(before: MClip, after: MClip, microseconds: number): void {
  expect(near(after.start + after.duration, before.start + before.duration, microseconds), 'the end stays').toBe(true);
  expect(near(after.start - after.offset, before.start - before.offset, microseconds), 'the audio stays in place').toBe(true);
}

// ---------------------------------------------------------------------------
// The real editor, seen as the model sees it.

const decoded = new Set<AudioBuffer>();

/** Files hold their length as text; "bad" does not decode, and "later:" decodes when the test says. */
function decoder(r: Real): void {
  const { ctx } = r;
  ctx.decode = (bytes) => {
    const text = new TextDecoder().decode(bytes);
    if (text === 'bad') return new Error('EncodingError');
    const buffer = fakeDecoded(Number(text), 2, ctx.sampleRate);
    decoded.add(buffer);
    return buffer;
  };
  const atOnce = ctx.decodeAudioData.bind(ctx);
  ctx.decodeAudioData = (bytes) => {
    const text = new TextDecoder().decode(bytes);
    if (!text.startsWith('later:')) return atOnce(bytes);
    return new Promise((resolve) => r.decodes.push(() => resolve(decode(r, Number(text.slice('later:'.length))))));
  };
}

function projectClip({ id, name, buffer, start, offset, duration, gain, fadeIn, fadeOut }: Clip): MClip {
  return { id, name, source: buffer!.duration, start, offset, duration, gain, fadeIn, fadeOut };
}

function project(): MTrack[] {
  return state.tracks.map((t) => ({
    id: t.id,
    name: t.name,
    color: t.color,
    mute: t.mute,
    solo: t.solo,
    gain: t.gain,
    pan: t.pan,
    clips: t.clips.map(projectClip),
  }));
}

/** The editor's clip as the model sees it, if there is one. */
function realClip(tid: number, cid: number): MClip | undefined {
  const clip = state.tracks.find((t) => t.id === tid)?.clips.find((c) => c.id === cid);
  return clip && projectClip(clip);
}

function session(): MSession {
  return { tracks: project(), cursor: state.cursor, selected: state.selected, selTrack: state.selTrack };
}

/** A press on a clip, or a stale selection when the pick is no clip. */
function pressClip(m: Model, ref: ClipRef): void {
  state.selected = { ...ref };
  state.selTrack = ref.tid;
  m.now.selected = { ...ref };
  m.now.selTrack = ref.tid;
}

/** A click on a track header: the clip selection stays only when it lies on that track. */
function clickHeader(m: Model, tid: number): void {
  if (state.selected?.tid !== tid) state.selected = null;
  state.selTrack = tid;
  if (m.now.selected?.tid !== tid) m.now.selected = null;
  m.now.selTrack = tid;
}

/** A lane click puts the playhead there; it never goes below 0. */
function placePlayhead(m: Model, at: number): void {
  state.cursor = Math.max(0, at);
  m.now.cursor = state.cursor;
}

/** Lets the editor's waiting continuations (after a decode or an answer) run. */
const settle = () => new Promise((resolve) => setTimeout(resolve));

/** The release of a drag: one undo step, the change, afterEdit. */
function release(change: () => void): void {
  pushUndo();
  change();
  afterEdit();
}

// ---------------------------------------------------------------------------
// Commands. Each holds picks (indexes resolved against the session of the
// moment, some of them landing on no record) and raw values.

/** The n-th clip of the session in track and stored order, or (one chance in count + 1) an unknown one. */
function pickClip(m: Model, n: number): ClipRef {
  const all = m.now.tracks.flatMap((t) => t.clips.map((c) => ({ tid: t.id, cid: c.id })));
  const i = n % (all.length + 1);
  return all[i] ?? { tid: m.now.tracks[0]?.id ?? unknownIds[0], cid: unknownIds[n % unknownIds.length] };
}

function pickTrack(m: Model, n: number): number {
  const i = n % (m.now.tracks.length + 1);
  return m.now.tracks[i]?.id ?? unknownIds[n % unknownIds.length];
}

/** A time relative to a clip: a fraction of its length, or a distance from one of its edges. */
type Spot = { frac: number } | { fromStart: number } | { fromEnd: number };

function spotTime(c: MClip | undefined, spot: Spot): number {
  if (!c) return 'frac' in spot ? spot.frac : 0;
  if ('frac' in spot) return c.start + spot.frac * c.duration;
  if ('fromStart' in spot) return c.start + spot.fromStart;
  return c.start + c.duration - spot.fromEnd;
}

const hostile = fc.constantFrom(NaN, Infinity, -Infinity, -3, -0.0000025);
/** Distances that straddle the shortest piece and the one-microsecond tolerance. */
const nearEdge = fc.constantFrom(0, shortest, shortest + 4e-7, shortest - 4e-7, shortest + epsilon, 1e-6, 0.001);
const spot: fc.Arbitrary<Spot> = fc.oneof(
  { weight: 4, arbitrary: fc.record({ frac: fc.double({ min: -0.5, max: 1.5, noNaN: true }) }) },
  fc.record({ fromStart: nearEdge }),
  fc.record({ fromEnd: nearEdge }),
);
const time = fc.oneof({ weight: 8, arbitrary: fc.double({ min: -5, max: 40, noNaN: true }) }, hostile);
const pick = fc.nat();
const decimal = (min: number, max: number) => fc.double({ min, max, noNaN: true }).map(String);
const hostileText = fc.constantFrom('', 'abc', 'NaN', 'Infinity', '-Infinity', '-3', '1e400');

interface Real {
  probe: EditorProbe;
  ctx: FakeContext;
  /** Finishes the decoding of a pending import, oldest first. */
  decodes: (() => void)[];
  /** While set, a question waits for `answer` instead of answering at once. */
  deferAnswer: boolean;
  answer: ((yes: boolean) => void) | null;
  /** The command that asked. */
  asked: Promise<void> | null;
  /** How often live playback was re-planned. */
  replans: number;
}

function decode(r: Real, seconds: number): AudioBuffer {
  return r.ctx.decode(new TextEncoder().encode(String(seconds)).buffer) as AudioBuffer;
}

function ingestedClip(m: Model, source: number): MClip {
  const seconds = sources[source];
  return { id: m.id(), name: `take ${source}`, source: seconds, start: 0, offset: 0, duration: seconds, gain: 1, fadeIn: 0, fadeOut: 0 };
}

type Run = (m: Model, r: Real) => void | Promise<void>;

/** While a question is open its sheet covers the page: keys, menu commands and buttons wait. */
const noQuestion = (m: Model) => m.asking === null;

class Step implements fc.AsyncCommand<Model, Real> {
  constructor(
    readonly label: string,
    private readonly act: Run,
    private readonly when: (m: Model) => boolean = noQuestion,
  ) {}
  check(m: Readonly<Model>): boolean {
    return this.when(m);
  }
  async run(m: Model, r: Real): Promise<void> {
    const replans = r.replans;
    m.replans = false;
    await this.act(m, r);
    checkAgreement(m);
    expect(r.replans - replans, 're-plans of live playback').toBe(m.replans ? 1 : 0);
  }
  toString(): string {
    return this.label;
  }
}

const step = <T>(name: string, args: fc.Arbitrary<T>, act: (a: T) => Run, when?: (m: Model) => boolean) =>
  args.map((a) => new Step(`${name} ${JSON.stringify(a, showNonFinite)}`, act(a), when));

/** JSON has no NaN or infinities: name them, so that a failing sequence reads as it ran. */
function showNonFinite(_key: string, value: unknown): unknown {
  return typeof value === 'number' && !Number.isFinite(value) ? String(value) : value;
}

const importFile = step('import', fc.record({ source: fc.nat({ max: sources.length }), into: fc.option(pick) }), (a) => async (m, r) => {
  const target = a.into === null ? null : pickTrack(m, a.into);
  const seconds = sources[a.source];
  const name = seconds === undefined ? 'bad.wav' : `take ${a.source}.wav`;
  await importFiles([new File([seconds === undefined ? 'bad' : String(seconds)], name)], target);
  if (seconds === undefined) return expect(r.probe.status()).toBe('Could not decode bad.wav');
  if (seconds === 0) expect(r.probe.status()).toBe(`Could not decode ${name}`);
  addImported(m, target, a.source);
});

/**
 * A decoded file: one undo step, its clip at the playhead, on the target track
 * when it still exists. A file of no frames holds no audio and changes nothing.
 */
function addImported(m: Model, target: number | null, source: number): void {
  if (sources[source] === 0) return;
  m.edit((s) => {
    const track = m.track(target) ?? m.newTrack();
    const id = m.id();
    const seconds = sources[source];
    track.clips.push({ id, name: `take ${source}`, source: seconds, start: s.cursor, offset: 0, duration: seconds, gain: 1, fadeIn: 0, fadeOut: 0 });
    s.selected = { tid: track.id, cid: id };
  }, false);
}

/** An import whose decoding finishes later, while other commands run (and even while a question is open). */
const importLater = step('import later', fc.record({ source: fc.nat({ max: sources.length - 1 }), into: fc.option(pick) }), (a) => async (m, r) => {
  const target = a.into === null ? null : pickTrack(m, a.into);
  void importFiles([new File([`later:${sources[a.source]}`], `take ${a.source}.wav`)], target);
  await settle();
  expect(r.probe.status()).toBe(`Decoding take ${a.source}.wav…`);
  m.pending.push({ target, source: a.source });
  expect(r.decodes.length).toBe(m.pending.length);
});

const decodingEnds = new Step(
  'decoding ends',
  async (m, r) => {
    r.decodes.shift()!();
    await settle();
    const { target, source } = m.pending.shift()!;
    addImported(m, target, source);
  },
  (m) => m.pending.length > 0,
);

const move = step('move', fc.record({ clip: pick, to: pick, start: time }), (a) => (m) => {
  const ref = pickClip(m, a.clip);
  const found = m.clip(ref);
  const to = pickTrack(m, a.to);
  const target = m.track(to);
  if (!found || !target || !Number.isFinite(a.start)) {
    // No drag can make these: the operation itself must refuse them and change nothing.
    expect(moveClip(state.tracks, ref.tid, ref.cid, to, a.start)).toBeNull();
    return;
  }
  release(() => {
    state.selected = moveClip(state.tracks, ref.tid, ref.cid, to, a.start);
    state.selTrack = to;
  });
  m.edit((s) => {
    const { track, clip } = found;
    clip.start = Math.max(0, micro(a.start));
    track.clips.splice(track.clips.indexOf(clip), 1);
    target.clips.push(clip);
    sortByStart(target.clips);
    s.selected = { tid: to, cid: clip.id };
    s.selTrack = to;
  });
});

const trim = step('trim', fc.record({ clip: pick, left: fc.boolean(), edge: fc.oneof({ weight: 6, arbitrary: spot }, hostile) }), (a) => (m) => {
  const ref = pickClip(m, a.clip);
  const found = m.clip(ref);
  if (!found) return;
  const edge = typeof a.edge === 'number' ? a.edge : spotTime(found.clip, a.edge);
  const clip = state.tracks.find((t) => t.id === ref.tid)!.clips.find((c) => c.id === ref.cid)!;
  release(() => {
    trimClip(clip, a.left ? 'left' : 'right', edge, clip.buffer!.duration);
    state.selected = { ...ref };
    state.selTrack = ref.tid;
  });
  // Only the start of the source (or of the timeline) may stop a left edge
  // short of the shortest piece; an edge that is no number changes nothing.
  const stopped = a.left && (clip.offset === 0 || clip.start === 0);
  if (!Number.isNaN(edge)) expect(clip.duration >= shortest || stopped, `trimmed to ${clip.duration} s`).toBe(true);
  m.edit((s) => {
    const c = found.clip;
    s.selected = { ...ref };
    s.selTrack = ref.tid;
    if (Number.isNaN(edge)) return;
    const after = projectClip(clip);
    if (a.left) {
      // The start reaches back to the source's first sample (never before 0)
      // and in to the shortest piece; a source shorter than that keeps its start.
      checkReach(after.start, edge, Math.max(0, c.start - c.offset), end(c) - shortest, 'trimmed start');
      checkLeftEdgeMoved(c, after, 1.5);
    } else {
      // The end reaches out to the source's end and in to the shortest piece, which wins.
      checkReach(after.start + after.duration, edge, c.start + shortest, c.start + c.source - c.offset, 'trimmed end');
      expect([after.start, after.offset], 'a right trim keeps start and offset').toEqual([c.start, c.offset]);
    }
    Object.assign(c, { start: after.start, offset: after.offset, duration: after.duration });
    c.fadeIn = Math.min(c.fadeIn, c.duration);
    c.fadeOut = Math.min(c.fadeOut, c.duration);
  });
});

const split = step('split', fc.record({ clip: pick, at: spot }), (a) => (m, r) => {
  const ref = pickClip(m, a.clip);
  pressClip(m, ref);
  const found = m.clip(ref);
  placePlayhead(m, spotTime(found?.clip, a.at));
  const before = r.probe.status();
  splitAtPlayhead();
  if (!found) return;
  const { track, clip } = found;
  const at = m.now.cursor;
  const into = at - clip.start;
  if (into <= shortest || into >= clip.duration - shortest) {
    expect(r.probe.status()).toBe('Place the playhead inside the selected clip');
    return;
  }
  m.edit((s) => {
    const id = m.id();
    const right = realClip(track.id, id);
    if (!right) {
      // The unrounded check passed, but the rounded piece may still be too
      // short: only within a microsecond of the limit, and then nothing changes.
      expect(near(into, shortest, 1) || near(into, clip.duration - shortest, 1), `split ${into} s into ${clip.duration} s refused`).toBe(true);
      return expect(r.probe.status()).toBe(before);
    }
    const left = realClip(track.id, clip.id)!;
    expect(near(right.start, at, 0.5), 'the cut lies at the playhead').toBe(true);
    expect(near(left.start + left.duration, right.start, 1), 'the pieces abut').toBe(true);
    // The right piece is the clip with its start moved to the cut.
    checkLeftEdgeMoved(clip, right, 1.5);
    track.clips.push({ ...clip, id, start: right.start, offset: right.offset, duration: right.duration, fadeIn: 0 });
    clip.duration = left.duration;
    clip.fadeOut = 0;
    sortByStart(track.clips);
    s.selected = { tid: track.id, cid: id };
  });
  const pieces = state.tracks.find((t) => t.id === track.id)!.clips.filter((c) => c.id === clip.id || c.id === m.now.selected?.cid);
  if (pieces.length === 2) expect(pieces.map((c) => c.duration >= shortest), 'a split piece is shorter than the shortest').toEqual([true, true]);
});

const trimToPlayhead = step('trim to playhead', fc.record({ clip: pick, at: spot }), (a) => (m, r) => {
  const ref = pickClip(m, a.clip);
  pressClip(m, ref);
  const found = m.clip(ref);
  placePlayhead(m, spotTime(found?.clip, a.at));
  trimLeftToPlayhead();
  if (!found) return;
  const c = found.clip;
  const cut = m.now.cursor - c.start;
  if (cut <= 0 || cut >= c.duration) {
    expect(r.probe.status()).toBe('Place playhead within clip for trim');
    return;
  }
  m.edit((s) => {
    // Unrounded: the start lands on the playhead exactly.
    const after = realClip(found.track.id, c.id)!;
    expect(after.start, 'the start lies at the playhead').toBe(s.cursor);
    checkLeftEdgeMoved(c, after, 0);
    Object.assign(c, { start: after.start, offset: after.offset, duration: after.duration, fadeIn: 0 });
  });
});

const duplicate = step('duplicate', fc.record({ clip: pick }), (a) => (m, r) => {
  const ref = pickClip(m, a.clip);
  pressClip(m, ref);
  duplicateClip();
  const found = m.clip(ref);
  if (!found) {
    expect(r.probe.status()).toBe('Select a clip to duplicate');
    return;
  }
  m.edit((s) => {
    const { track, clip } = found;
    const id = m.id();
    const name = clip.name.endsWith(' copy') ? clip.name : `${clip.name} copy`;
    track.clips.push({ ...clip, id, name, start: end(clip) });
    sortByStart(track.clips);
    s.selected = { tid: track.id, cid: id };
    s.selTrack = track.id;
  });
});

/** The clip delete of the command, of the Delete key (which falls back to the selected track) and of the inspector (which asks). */
const deleteVia = fc.constantFrom('command' as const, 'key' as const, 'inspector' as const);
const deleteClip = step('delete clip', fc.record({ clip: pick, via: deleteVia, yes: fc.boolean() }), (a) => async (m, r) => {
  const ref = pickClip(m, a.clip);
  pressClip(m, ref);
  r.probe.answer = a.yes;
  const found = m.clip(ref);
  if (a.via === 'command') await command('clip-delete');
  if (a.via === 'key') await deleteSelection();
  if (a.via === 'inspector') {
    renderInspector();
    byId('deleteClip')?.click();
    await settle();
  }
  if (!found) {
    if (a.via === 'command') expect(r.probe.status()).toBe('Select a clip first');
    if (a.via === 'key' && m.now.selTrack !== null) deleteTrackInModel(m, r, m.now.selTrack, a.yes);
    return;
  }
  if (a.via === 'inspector' && !a.yes) return;
  m.edit((s) => {
    found.track.clips.splice(found.track.clips.indexOf(found.clip), 1);
    s.selected = null;
  });
});

type Shown = { clip: MClip | null; track: MTrack | null };
// Past the longest exportable mix the entry stops there.
const startEntry = (v: string) => (Number.isFinite(Number(v)) ? Math.min(maxExportFrames / 44100, Math.max(0, Number(v))) : 0);

/**
 * The panels' controls, each committed with what the platform makes of the
 * typed or dragged value. Level sliders are heard without a re-plan.
 */
const panelControls = {
  clipStart: {
    panel: 'clip',
    heard: true,
    // Now and then far beyond what a WAV file can hold.
    value: fc.oneof({ weight: 8, arbitrary: decimal(-5, 40) }, hostileText, fc.constant('100000')),
    commit: (p: Shown, v: string) => void (p.clip!.start = startEntry(v)),
  },
  clipGain: { panel: 'clip', heard: false, value: fc.oneof(decimal(-1, 3), hostileText), commit: (p: Shown, v: string) => void (p.clip!.gain = Number(v)) },
  fadeIn: { panel: 'clip', heard: true, value: fc.oneof(decimal(-1, 12), hostileText), commit: (p: Shown, v: string) => void (p.clip!.fadeIn = Number(v)) },
  fadeOut: { panel: 'clip', heard: true, value: fc.oneof(decimal(-1, 12), hostileText), commit: (p: Shown, v: string) => void (p.clip!.fadeOut = Number(v)) },
  trackGain: { panel: 'track', heard: false, value: fc.oneof(decimal(-1, 3), hostileText), commit: (p: Shown, v: string) => void (p.track!.gain = Number(v)) },
  trackPan: { panel: 'track', heard: false, value: fc.oneof(decimal(-2, 2), hostileText), commit: (p: Shown, v: string) => void (p.track!.pan = Number(v)) },
  // Names that count, or do not, towards the next track's number; an empty one keeps the old name.
  trackName: {
    panel: 'track',
    heard: true,
    value: fc.constantFrom('', 'Drums', 'Audio 7', 'Audio 007', 'audio 9', 'Audio 12 ', 'Audio 3x', '<b>Audio 4</b>'),
    commit: (p: Shown, v: string) => void (v !== '' && (p.track!.name = v)),
  },
} as const;
type ControlId = keyof typeof panelControls;

const panels = step(
  'panel',
  fc.oneof(
    ...(Object.keys(panelControls) as ControlId[]).map((id) =>
      fc.record({ clip: pick, id: fc.constant(id), value: panelControls[id].value }),
    ),
  ),
  (a) => (m) => {
    pressClip(m, pickClip(m, a.clip));
    renderInspector();
    const shown: Shown = { clip: m.clip(m.now.selected)?.clip ?? null, track: m.mixerTrack() };
    const control = byId<HTMLInputElement>(a.id);
    const { panel, commit, heard } = panelControls[a.id];
    expect(control !== null, 'the control is drawn exactly when its record is shown').toBe(shown[panel] !== null);
    if (!control) return;
    control.value = a.value;
    const committed = control.value;
    control.dispatchEvent(new Event('change'));
    m.edit(() => commit(shown, committed), heard);
  },
);

const muteSolo = step('mute or solo', fc.record({ track: pick, act: fc.constantFrom('mute' as const, 'solo' as const) }), (a) => (m) => {
  const track = m.track(pickTrack(m, a.track));
  if (!track) return;
  // The button's edit, without drawing the timeline (that would dominate the
  // run): one undo step, the switch, the live levels, a render.
  pushUndo();
  const real = state.tracks.find((t) => t.id === track.id)!;
  real[a.act] = !real[a.act];
  hooks.applyTrackLevels();
  hooks.render();
  m.edit(() => {
    track[a.act] = !track[a.act];
  }, false);
});

const newTrack = step('new track', fc.constant(null), () => async (m) => {
  await command('new-track');
  m.edit((s) => {
    s.selTrack = m.newTrack().id;
  }, false);
});

const noTrackText = 'Select a track first (click its header)';

/** A track delete, asking first when the track holds clips. */
function deleteTrackInModel(m: Model, r: Real, tid: number | null, yes: boolean): void {
  const track = m.track(tid);
  if (!track) return expect(r.probe.status()).toBe(noTrackText);
  if (track.clips.length > 0 && !yes) return;
  m.edit((s) => {
    s.tracks = s.tracks.filter((t) => t !== track);
    if (s.selected?.tid === track.id) s.selected = null;
    s.selTrack = null;
  });
  expect(r.probe.status()).toBe(`Track “${track.name}” deleted · Undo brings it back`);
}

const trackCommand = step(
  'track command',
  fc.record({
    track: fc.option(pick),
    name: fc.constantFrom('track-delete' as const, 'track-up' as const, 'track-down' as const, 'track-swap-next' as const),
    yes: fc.boolean(),
  }),
  (a) => async (m, r) => {
    // Without a pick the command acts on whatever the selection is.
    if (a.track !== null) clickHeader(m, pickTrack(m, a.track));
    r.probe.answer = a.yes;
    await command(a.name);
    const target = m.now.selTrack ?? m.now.selected?.tid ?? null;
    const tracks = m.now.tracks;
    const i = tracks.findIndex((t) => t.id === target);
    const track = tracks[i];
    switch (a.name) {
      case 'track-delete':
        return deleteTrackInModel(m, r, target, a.yes);
      case 'track-up':
      case 'track-down': {
        if (!track) return expect(r.probe.status()).toBe(noTrackText);
        const to = i + (a.name === 'track-up' ? -1 : 1);
        if (to < 0 || to >= tracks.length) return;
        return m.edit((s) => {
          s.tracks.splice(i, 1);
          s.tracks.splice(to, 0, track);
          s.selTrack = track.id;
        }, false);
      }
      case 'track-swap-next': {
        const below = track && tracks[i + 1];
        if (!below) return expect(r.probe.status()).toBe('Select a track that has a track below it');
        m.edit((s) => {
          [s.tracks[i], s.tracks[i + 1]] = [below, track];
          s.selTrack = track.id;
        }, false);
        return expect(r.probe.status()).toBe('Tracks swapped');
      }
    }
  },
);

/** A track delete whose question stays open while other things happen. */
const askDelete = step('ask to delete track', fc.record({ track: pick }), (a) => async (m, r) => {
  clickHeader(m, pickTrack(m, a.track));
  r.deferAnswer = true;
  r.asked = command('track-delete');
  r.deferAnswer = false;
  const track = m.track(m.now.selTrack);
  if (track && track.clips.length > 0) {
    m.asking = track.id;
    return;
  }
  await r.asked;
  deleteTrackInModel(m, r, m.now.selTrack, true);
});

/** The answer removes the track as it is by then, or nothing when it has gone meanwhile. */
const answer = (yes: boolean) =>
  new Step(
    `answer ${yes ? 'yes' : 'no'}`,
    async (m, r) => {
      const before = r.probe.status();
      r.answer!(yes);
      await r.asked;
      const tid = m.asking;
      m.asking = null;
      if (yes && m.track(tid)) deleteTrackInModel(m, r, tid, true);
      else expect(r.probe.status()).toBe(before);
    },
    (m) => m.asking !== null,
  );

/** A track moved by any number of places; only a move to another place in the list takes a step. */
const moveTrack = step('move track', fc.record({ track: pick, by: fc.constantFrom(-1, 1, 0, 2, -2, 0.5, NaN, Infinity) }), (a) => (m, r) => {
  const tid = pickTrack(m, a.track);
  moveTrackBy(tid, a.by);
  const tracks = m.now.tracks;
  const from = tracks.findIndex((t) => t.id === tid);
  if (from < 0) return expect(r.probe.status()).toBe(noTrackText);
  const to = from + a.by;
  if (!Number.isInteger(to) || to < 0 || to >= tracks.length || to === from) return;
  m.edit((s) => {
    const [track] = s.tracks.splice(from, 1);
    s.tracks.splice(to, 0, track);
    s.selTrack = tid;
  }, false);
});

/** The mixer's swap, with any pair of ids. */
const swap = step('swap', fc.record({ a: pick, b: pick }), (a) => (m, r) => {
  const ia = m.now.tracks.findIndex((t) => t.id === pickTrack(m, a.a));
  const ib = m.now.tracks.findIndex((t) => t.id === pickTrack(m, a.b));
  swapTracks(pickTrack(m, a.a), pickTrack(m, a.b));
  if (ia < 0 || ib < 0 || ia === ib) return expect(r.probe.status()).toBe('Pick two different tracks to swap');
  m.edit((s) => {
    [s.tracks[ia], s.tracks[ib]] = [s.tracks[ib], s.tracks[ia]];
    s.selTrack = s.tracks[ib].id;
  }, false);
  expect(r.probe.status()).toBe('Tracks swapped');
});

/** While playing, the playhead follows the audio clock and a restored step leaves it alone. */
function restore(m: Model, snapshot: MSession): void {
  m.now = m.playing ? { ...snapshot, cursor: m.now.cursor } : snapshot;
  m.replans = m.playing;
}

async function undoStep(m: Model, r: Real): Promise<void> {
  await command('undo');
  const back = m.undo.pop();
  if (!back) return expect(r.probe.status()).toBe('No edits to undo');
  m.redo.push(m.now);
  restore(m, back);
  expect(r.probe.status()).toBe('Last edit undone');
}

async function redoStep(m: Model, r: Real): Promise<void> {
  await command('redo');
  const forward = m.redo.pop();
  if (!forward) return expect(r.probe.status()).toBe('Nothing to redo');
  m.undo.push(m.now);
  restore(m, forward);
  expect(r.probe.status()).toBe('Edit redone');
}

/** A script hands in decoded buffers: new tracks with clips at 0 s, no undo step, nothing else changes. */
const ingest = step('ingest', fc.array(fc.nat({ max: sources.length - 1 }), { minLength: 1, maxLength: 2 }), (picked) => (m, r) => {
  ingestBuffers(picked.map((i) => ({ name: `take ${i}`, buffer: decode(r, sources[i]) })));
  for (const i of picked) m.newTrack().clips.push(ingestedClip(m, i));
  m.scripted = true;
}, () => true);

/** Playback starting or stopping, as far as the editing code sees it. */
const playOrStop = new Step('play or stop', (m) => {
  state.playing = !state.playing;
  m.playing = state.playing;
});

// Through the automation object these act even while a question is open.
const undo = step('undo', fc.constant(null), () => undoStep, () => true);
const redo = step('redo', fc.constant(null), () => redoStep, () => true);

/** The plan from one time, against the model's; times near clip edges probe the end tolerance. */
const plan = step('plan', fc.record({ clip: pick, at: fc.oneof({ weight: 4, arbitrary: spot }, hostile), includeMuted: fc.boolean() }), (a) => (m) => {
  const c = m.clip(pickClip(m, a.clip))?.clip;
  checkPlan(m, typeof a.at === 'number' ? a.at : spotTime(c, a.at), a.includeMuted);
});

/** The export's length and plan: the latest clip end of every track, muted ones too; one second without clips. */
const exportWav = step('export', fc.constant(null), () => async (m, r) => {
  let frames = -1;
  vi.stubGlobal(
    'OfflineAudioContext',
    class extends FakeContext {
      constructor(_channels: number, length: number) {
        super();
        frames = length;
      }
      startRendering = async () => ({ getChannelData: () => new Float32Array(0) });
    },
  );
  let planned: PlanEntry[] = [];
  await exportMix({
    buildMasterChain,
    schedulePlayback: (ctx, destination, tracks, from, options) => {
      const built = schedulePlayback(ctx, destination, tracks, from, options);
      planned = built.plan;
      return built;
    },
    masterChainDelay: async () => 0,
    saveFile: async () => 'Downloads/Untitled Session.wav',
  });
  if (m.now.tracks.length === 0) return expect(frames).toBe(-1);
  // The fewest whole frames that hold the latest end; a second when nothing has length.
  const seconds = Math.max(0, ...m.now.tracks.flatMap((t) => t.clips.map(end))) || 1;
  if (seconds * 44100 > maxExportFrames) {
    // Longer than a WAV file can hold: refused before anything renders.
    expect(frames).toBe(-1);
    return expect(r.probe.status()).toMatch(/^Export failed: the mix is .* long, but a WAV file holds at most /);
  }
  // Rendered after the chain's warm-up, and past the end by the allowance for its delay.
  const rendered = frames - warmUpFrames - delayAllowanceFrames;
  expect(Number.isInteger(rendered) && rendered >= seconds * 44100 && rendered - 1 < seconds * 44100, `${rendered} frames for ${seconds} s`).toBe(true);
  checkPlanned(m, planned, 0, false);
  expect(r.probe.status()).toBe('WAV mix exported successfully · Downloads/Untitled Session.wav');
});

// ---------------------------------------------------------------------------
// Checks.

/**
 * Deep equality, compared as text first: most comparisons agree and the
 * matcher is slow on large sessions. NaN never gets here unnoticed, as the
 * record checks refuse it.
 */
function same(actual: unknown, expected: unknown, what?: string): void {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) expect(actual, what).toEqual(expected);
}

function checkPlan(m: Model, from: number, includeMuted: boolean): void {
  checkPlanned(m, planPlayback(state.tracks, from, { includeMuted }), from, includeMuted);
}

/**
 * A plan from `from` holds each heard clip once, ordered by `when` (equal ones
 * in track and stored order), and places each where the clip lies: the entry
 * starts on the timeline where the clip starts, its audio lines up with the
 * clip's, and it ends where the clip ends; a clip not yet started waits, one
 * under way plays at once.
 */
function checkPlanned(m: Model, entries: PlanEntry[], from: number, includeMuted: boolean): void {
  const t0 = Number.isFinite(from) ? from : 0;
  const heard = heardClips(m.now, t0, includeMuted);
  const rank = (e: PlanEntry) => heard.findIndex((h) => h.tid === e.tid && h.clip.id === e.cid);
  const faults: string[] = [];
  const ranks = entries.map(rank);
  if (JSON.stringify([...ranks].sort((a, b) => a - b)) !== JSON.stringify(heard.map((_, i) => i))) faults.push(`clips planned ${JSON.stringify(entries.map((e) => e.cid))}`);
  entries.forEach((e, i) => {
    const c = heard[ranks[i]]?.clip;
    if (!c) return;
    const prev = entries[i - 1];
    const placed =
      e.when >= 0 &&
      e.into >= 0 &&
      (e.when === 0 || e.into === 0) &&
      near(t0 + e.when - e.into, c.start, 0.5) &&
      near(e.offset - e.into, c.offset, 1) &&
      near(e.into + e.length, c.duration, 1);
    const ordered = !prev || prev.when < e.when || (prev.when === e.when && ranks[i - 1] < ranks[i]);
    const bounded = e.length >= 0 && e.offset >= 0 && e.fadeIn >= c.fadeIn && e.fadeOut >= c.fadeOut && e.startGain >= 0 && e.startGain <= 1;
    if (!placed || !ordered || !bounded) faults.push(`entry ${JSON.stringify(e)} of clip ${JSON.stringify(c)}`);
  });
  expect(faults, `plan from ${from}`).toEqual([]);
}

/** What must hold after every command: agreement with the model, and the invariants of every session kept. */
function checkAgreement(m: Model): void {
  same(session(), m.now);
  expect([state.undoStack.length, state.redoStack.length]).toEqual([m.undo.length, m.redo.length]);
  expect(state.undoStack.length + state.redoStack.length).toBeLessThanOrEqual(undoLimit);
  checkPlan(m, m.now.cursor, m.undo.length % 2 === 0);
  checkRecords([state.tracks]);
}

/**
 * Plain loops over sessions: no negative or non-finite number, no id twice,
 * no record shared between two of them, no copied audio.
 */
function checkRecords(sessions: Track[][]): void {
  const records = new Set<object>();
  let count = 0;
  const faults: string[] = [];
  const finite = (...values: number[]) => values.every(Number.isFinite);
  if (!(state.cursor >= 0) || !finite(state.cursor)) faults.push(`playhead ${state.cursor}`);
  for (const tracks of sessions) {
    const ids = new Set<number>();
    let idCount = 0;
    for (const track of tracks) {
      records.add(track).add(track.clips);
      count += 2;
      ids.add(track.id);
      idCount += 1;
      if (!finite(track.gain, track.pan)) faults.push(`track ${track.id}: gain ${track.gain}, pan ${track.pan}`);
      for (const clip of track.clips) {
        records.add(clip);
        count += 1;
        ids.add(clip.id);
        idCount += 1;
        const inRange = clip.start >= 0 && clip.offset >= 0 && clip.duration >= 0;
        if (!inRange || !finite(clip.start, clip.offset, clip.duration, clip.gain, clip.fadeIn, clip.fadeOut)) {
          faults.push(`clip ${clip.id}: ${JSON.stringify({ ...clip, buffer: undefined })}`);
        }
        if (!decoded.has(clip.buffer!)) faults.push(`clip ${clip.id}: its audio was copied`);
      }
    }
    if (ids.size !== idCount) faults.push('an id is used twice in one session');
  }
  if (records.size !== count) faults.push('a track, clip list or clip is shared');
  expect(faults).toEqual([]);
}

// ---------------------------------------------------------------------------
// Runs.

/** Sources handed in by a script before the first edit: one track each, the clip at 0 s, no undo step. */
const startingSources = fc.array(fc.nat({ max: sources.length - 1 }), { maxLength: 3 });

function setUp(start: number[]): { model: Model; real: Real } {
  const probe = freshEditor();
  document.body.insertAdjacentHTML('beforeend', '<div id="inspector"></div><div id="trackInspector"></div>');
  const ctx = new FakeContext();
  const real: Real = { probe, ctx, decodes: [], deferAnswer: false, answer: null, asked: null, replans: 0 };
  decoder(real);
  useAsLiveContext(ctx);
  const answerAtOnce = hooks.confirm;
  wireHooks({
    rescheduleLive: () => void real.replans++,
    confirm: (message, options) =>
      real.deferAnswer ? new Promise<boolean>((resolve) => (real.answer = resolve)) : answerAtOnce(message, options),
  });
  const model = new Model({ tracks: [], cursor: 0, selected: null, selTrack: null }, nextId() + 1);
  ingestBuffers(start.map((i) => ({ name: `take ${i}`, buffer: decode(real, sources[i]) })));
  for (const i of start) model.newTrack().clips.push(ingestedClip(model, i));
  return { model, real };
}

/** Runs the commands, then undoes every step and redoes them all. */
async function replay(start: number[], commands: Iterable<fc.AsyncCommand<Model, Real>>): Promise<Model> {
  const { model, real } = setUp(start);
  checkAgreement(model);
  const first = structuredClone(model.now);
  await fc.asyncModelRun(() => ({ model, real }), commands);
  if (model.asking !== null) await answer(false).run(model, real);
  while (model.pending.length > 0) await decodingEnds.run(model, real);
  // Stopped, so that the walk back and forth restores the playhead as well.
  if (model.playing) await playOrStop.run(model, real);
  const last = structuredClone(model.now);
  // A snapshot that changed after it was taken shows in the undo walk below;
  // what the walk cannot see (a shared record, copied audio) is checked here.
  checkRecords([state.tracks, ...state.undoStack.map((s) => s.tracks), ...state.redoStack.map((s) => s.tracks)]);
  const steps = model.undo.length;
  for (let i = 0; i < steps; i++) await new Step('undo', undoStep).run(model, real);
  // Every change to the tracks but a script's is an undo step, so with none
  // fallen off the bottom the tracks are back to the start (selection and
  // playhead may have moved before the first edit).
  if (model.dropped === 0 && !model.scripted) same(project(), first.tracks);
  for (let i = 0; i < steps; i++) await new Step('redo', redoStep).run(model, real);
  same(session(), last);
  return model;
}

/** Every command; undo and redo `undoWeight` times as often as each of the others. */
const allCommands = (undoWeight: number) => [
  importFile,
  move,
  trim,
  split,
  trimToPlayhead,
  duplicate,
  deleteClip,
  panels,
  muteSolo,
  newTrack,
  trackCommand,
  moveTrack,
  swap,
  plan,
  exportWav,
  ingest,
  fc.constant(playOrStop),
  importLater,
  fc.constant(decodingEnds),
  askDelete,
  fc.constant(answer(true)),
  fc.constant(answer(false)),
  ...Array.from({ length: undoWeight }, () => [undo, redo]).flat(),
];

/** Edits that always or mostly take an undo step. */
const edits = [importFile, move, trim, split, duplicate, panels, muteSolo, newTrack];

// Hundreds of replayed sessions: generous time so a busy machine cannot fail them.
const propertyTimeoutMs = 60_000;

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('editing under random command sequences', () => {
  it('agrees with the model after every command; undo and redo bring back every state', async () => {
    const commands = fc.commands(allCommands(2), { maxCommands: 60, size: 'max' });
    await fc.assert(
      fc.asyncProperty(startingSources, commands, async (start, sequence) => {
        await replay(start, sequence);
      }),
      { numRuns: 300 },
    );
  }, propertyTimeoutMs);

  it('holds past the 60-step undo limit, the oldest steps falling off', async () => {
    let pastLimit = 0;
    // A long history first, so that the mixed commands after it push steps off the bottom.
    const history = fc.array(fc.oneof(...edits), { minLength: 100, maxLength: 120 });
    const tail = fc.commands(allCommands(2), { maxCommands: 30, size: 'max' });
    await fc.assert(
      fc.asyncProperty(startingSources, history, tail, async (start, prelude, commands) => {
        if ((await replay(start, [...prelude, ...commands])).dropped > 0) pastLimit++;
      }),
      // No shrinking: the history cannot shrink below the limit, and each try replays it whole.
      { numRuns: 20, endOnFailure: true },
    );
    expect(pastLimit).toBeGreaterThan(10);
  }, propertyTimeoutMs);
});
