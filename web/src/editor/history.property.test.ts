// @vitest-environment happy-dom
// Random sequences of edits, selections, playhead moves, undos and redos,
// checked against a model of the two stacks after every step.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { moveClip, placeDuplicate, splitClip, trimClip } from '../model/edit';
import { fakeBuffer } from '../model/fixtures';
import { nextId } from '../model/ids';
import type { Clip, Track } from '../model/types';
import { freshEditor, type EditorProbe } from './fixtures';
import { afterEdit, pushUndo, redoEdit, undoEdit, undoLimit } from './history';
import { state } from './state';
import { addTrack, deleteTrack, moveTrackBy, swapTracks } from './tracks';

/** Sources of several lengths, one shorter than the shortest piece. */
const buffers = [0.03, 0.5, 2, 10].map(fakeBuffer);
const unknownIds = [0, -1, 1e9];

/** A time around a clip: a fraction of its length before, inside or after it, or a value that is not one. */
const fraction = fc.oneof(
  { weight: 8, arbitrary: fc.double({ min: -0.5, max: 1.5, noNaN: true }) },
  { weight: 1, arbitrary: fc.constantFrom(NaN, Infinity, -Infinity, 0, 1) },
);
const time = fc.oneof(
  { weight: 8, arbitrary: fc.double({ min: -5, max: 40, noNaN: true }) },
  { weight: 1, arbitrary: fc.constantFrom(NaN, Infinity, -Infinity, -0.0000025, 0) },
);
const pick = fc.nat();

/** Commands; each edit comes up `editWeight` times, undo and redo `undoWeight` times as often as each other command. */
const commands = (editWeight: number, undoWeight: number) => fc.oneof(
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('import' as const), track: pick, buffer: fc.nat({ max: buffers.length - 1 }), newTrack: fc.boolean() }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('move' as const), clip: pick, to: pick, start: time }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('duplicate' as const), clip: pick }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('split' as const), clip: pick, at: fraction }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('trim' as const), clip: pick, left: fc.boolean(), edge: fraction }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('fades' as const), clip: pick, gain: fc.double({ min: 0, max: 2, noNaN: true }), fadeIn: fc.double({ min: 0, max: 3, noNaN: true }) }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('deleteClip' as const), clip: pick }) },
  { weight: editWeight, arbitrary: fc.record({ kind: fc.constant('newTrack' as const) }) },
  fc.record({ kind: fc.constant('deleteTrack' as const), track: pick, yes: fc.boolean() }),
  fc.record({ kind: fc.constant('moveTrack' as const), track: pick, delta: fc.constantFrom(-1, 1, 0, 2, NaN) }),
  fc.record({ kind: fc.constant('swap' as const), a: pick, b: pick }),
  fc.record({ kind: fc.constant('select' as const), clip: pick }),
  fc.record({ kind: fc.constant('selectTrack' as const), track: pick }),
  fc.record({ kind: fc.constant('cursor' as const), at: fc.double({ min: 0, max: 40, noNaN: true }) }),
  { weight: undoWeight, arbitrary: fc.record({ kind: fc.constant('undo' as const) }) },
  { weight: undoWeight, arbitrary: fc.record({ kind: fc.constant('redo' as const) }) },
);
type Command = ReturnType<typeof commands> extends fc.Arbitrary<infer C> ? C : never;

const startingSession = fc.array(fc.array(fc.record({ buffer: fc.nat({ max: buffers.length - 1 }), start: fc.double({ min: 0, max: 20, noNaN: true }) }), { maxLength: 3 }), { maxLength: 3 });

interface Frozen {
  tracks: Track[];
  cursor: number;
  selected: unknown;
  selTrack: number | null;
}

/** A detached deep copy of what an undo step covers. */
function freeze(): Frozen {
  return structuredClone({ tracks: state.tracks, cursor: state.cursor, selected: state.selected, selTrack: state.selTrack });
}

function allClips(tracks: Track[]): { track: Track; clip: Clip }[] {
  return tracks.flatMap((track) => track.clips.map((clip) => ({ track, clip })));
}

/** An existing entry, or (two chances in n + 2) none. */
function choose<T>(list: T[], n: number): T | null {
  const i = n % (list.length + 2);
  return i < list.length ? list[i] : null;
}

function trackId(n: number): number {
  return choose(state.tracks, n)?.id ?? unknownIds[n % unknownIds.length];
}

/** The stacks as they should be: copies of the states the undo and redo steps must bring back. */
class HistoryModel {
  past: Frozen[] = [];
  future: Frozen[] = [];
  dropped = false;

  edited(before: Frozen): void {
    this.past.push(before);
    if (this.past.length > 60) {
      this.past.shift();
      this.dropped = true;
    }
    this.future = [];
  }
}

class Run {
  readonly issued = new Set<number>();
  readonly model = new HistoryModel();

  constructor(readonly probe: EditorProbe) {}

  fresh(id: number): number {
    expect(this.issued.has(id), `id ${id} handed out twice`).toBe(false);
    this.issued.add(id);
    return id;
  }

  newId(): number {
    return this.fresh(nextId());
  }

  /** One edit as the editing Parts make it: one undo step, the change, afterEdit. */
  edit(change: () => unknown): void {
    const before = freeze();
    pushUndo();
    const result = change();
    if (result === null) expect(freeze(), 'a refused edit changed the session').toEqual(before);
    afterEdit();
    this.model.edited(before);
  }

  /** A track command that decides for itself whether it takes an undo step. */
  async command(run: () => unknown): Promise<void> {
    const before = freeze();
    const top = state.undoStack.at(-1);
    await run();
    if (state.undoStack.at(-1) !== top) this.model.edited(before);
    else expect(freeze(), 'a command without an undo step changed the session').toEqual(before);
  }

  async apply(c: Command): Promise<void> {
    const clips = allClips(state.tracks);
    const target = 'clip' in c ? choose(clips, c.clip) : null;
    const tid = target?.track.id ?? trackId('clip' in c ? c.clip : 0);
    const cid = target?.clip.id ?? unknownIds[('clip' in c ? c.clip : 0) % unknownIds.length];
    const at = (u: number) => (target ? target.clip.start + u * target.clip.duration : u);
    switch (c.kind) {
      case 'import':
        this.edit(() => {
          const made = c.newTrack || state.tracks.length === 0;
          const track = made ? addTrack() : state.tracks[c.track % state.tracks.length];
          if (made) this.fresh(track.id);
          const buffer = buffers[c.buffer];
          const id = this.newId();
          track.clips.push({ id, name: 'Take', buffer, start: state.cursor, offset: 0, duration: buffer.duration, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false });
          state.selected = { tid: track.id, cid: id };
        });
        return;
      case 'move':
        return this.edit(() => moveClip(state.tracks, tid, cid, trackId(c.to), c.start));
      case 'duplicate':
        return this.edit(() => placeDuplicate(state.tracks, tid, cid, this.newId()));
      case 'split':
        return this.edit(() => splitClip(state.tracks, tid, cid, at(c.at), this.newId()));
      case 'trim':
        if (!target) return;
        return this.edit(() => trimClip(target.clip, c.left ? 'left' : 'right', at(c.edge), target.clip.buffer?.duration));
      case 'fades':
        if (!target) return;
        return this.edit(() => Object.assign(target.clip, { gain: c.gain, fadeIn: Math.min(c.fadeIn, target.clip.duration) }));
      case 'deleteClip':
        if (!target) return;
        return this.edit(() => {
          target.track.clips = target.track.clips.filter((x) => x !== target.clip);
          if (state.selected?.cid === target.clip.id) state.selected = null;
        });
      case 'newTrack':
        return this.edit(() => (state.selTrack = this.fresh(addTrack().id)));
      case 'deleteTrack':
        this.probe.answer = c.yes;
        return this.command(() => deleteTrack(trackId(c.track)));
      case 'moveTrack':
        return this.command(() => moveTrackBy(trackId(c.track), c.delta));
      case 'swap':
        return this.command(() => swapTracks(trackId(c.a), trackId(c.b)));
      case 'select':
        state.selected = target ? { tid: target.track.id, cid: target.clip.id } : null;
        return;
      case 'selectTrack':
        state.selTrack = choose(state.tracks, c.track)?.id ?? null;
        return;
      case 'cursor':
        state.cursor = c.at;
        return;
      case 'undo': {
        const { past, future } = this.model;
        const now = freeze();
        undoEdit();
        const expected = past.pop();
        if (expected) {
          future.push(now);
          expect(freeze()).toEqual(expected);
          expect(this.probe.status()).toBe('Last edit undone');
        } else {
          expect(freeze()).toEqual(now);
          expect(this.probe.status()).toBe('No edits to undo');
        }
        return;
      }
      case 'redo': {
        const { past, future } = this.model;
        const now = freeze();
        redoEdit();
        const expected = future.pop();
        if (expected) {
          past.push(now);
          expect(freeze()).toEqual(expected);
          expect(this.probe.status()).toBe('Edit redone');
        } else {
          expect(freeze()).toEqual(now);
          expect(this.probe.status()).toBe('Nothing to redo');
        }
        return;
      }
      default: {
        const unhandled: never = c;
        throw new Error(`unhandled ${JSON.stringify(unhandled)}`);
      }
    }
  }

  /** What must hold after every step, for the session and every snapshot. Plain checks: this runs often. */
  checkInvariants(): void {
    const sessions = [state.tracks, ...state.undoStack.map((s) => s.tracks), ...state.redoStack.map((s) => s.tracks)];
    const records = new Set<object>();
    let count = 0;
    const faults: string[] = [];
    for (const tracks of sessions) {
      const ids = new Set<number>();
      let idCount = 0;
      for (const track of tracks) {
        records.add(track).add(track.clips);
        count += 2;
        ids.add(track.id);
        idCount += 1;
        for (const clip of track.clips) {
          records.add(clip);
          count += 1;
          ids.add(clip.id);
          idCount += 1;
          if (!(clip.start >= 0 && clip.offset >= 0 && clip.duration >= 0) || !Number.isFinite(clip.start + clip.offset + clip.duration)) {
            faults.push(`clip ${clip.id}: start ${clip.start}, offset ${clip.offset}, duration ${clip.duration}`);
          }
          if (!buffers.includes(clip.buffer!)) faults.push(`clip ${clip.id}: its audio was copied`);
        }
      }
      if (ids.size !== idCount) faults.push('an id is used twice in one session');
    }
    if (records.size !== count) faults.push('a track, clip list or clip is shared');
    expect(faults).toEqual([]);
    expect(state.undoStack.length + state.redoStack.length).toBeLessThanOrEqual(undoLimit);
    expect([state.undoStack.length, state.redoStack.length]).toEqual([this.model.past.length, this.model.future.length]);
  }
}

/** Runs a command sequence and checks it, then undoes every step and redoes them all. */
async function replay(layout: { buffer: number; start: number }[][], sequence: Command[]): Promise<void> {
  const run = new Run(freshEditor());
  state.tracks = layout.map((clips, i) => ({
    id: run.newId(), name: `Audio ${i + 1}`, color: '#f3a44b', mute: false, solo: false, gain: 1, pan: 0,
    clips: clips.map(({ buffer, start }) => ({
      id: run.newId(), name: 'Clip', buffer: buffers[buffer], start, offset: 0, duration: buffers[buffer].duration,
      gain: 1, fadeIn: 0, fadeOut: 0, reverse: false,
    })),
  }));
  const start = freeze();
  for (const c of sequence) {
    await run.apply(c);
    run.checkInvariants();
  }
  const end = freeze();
  const steps = state.undoStack.length;
  for (let i = 0; i < steps; i++) undoEdit();
  expect(freeze()).toEqual(run.model.past[0] ?? end);
  if (!run.model.dropped && steps > 0) {
    // Every edit is still on the stack, so undoing them all brings back the
    // starting session (the playhead and selection may have moved before the first edit).
    expect(freeze().tracks).toEqual(start.tracks);
  }
  for (let i = 0; i < steps; i++) redoEdit();
  expect(freeze()).toEqual(end);
  run.checkInvariants();
}

// Hundreds of replayed sessions: generous time so a busy machine cannot fail them.
const propertyTimeoutMs = 60_000;

describe('undo history under random edits', () => {
  it('brings back every earlier state, never shares records, repeats ids or goes negative', async () => {
    await fc.assert(fc.asyncProperty(startingSession, fc.array(commands(1, 3), { maxLength: 60 }), replay), { numRuns: 300 });
  }, propertyTimeoutMs);

  it('holds past the 60-step limit too', async () => {
    const long = fc.array(commands(4, 1), { minLength: 70, maxLength: 110, size: 'max' });
    // No shrinking: a sequence cannot shrink below the limit, and each try replays it whole.
    await fc.assert(fc.asyncProperty(startingSession, long, replay), { numRuns: 40, endOnFailure: true });
  }, propertyTimeoutMs);
});
