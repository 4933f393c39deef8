// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshEditor, type EditorProbe } from '../editor/fixtures';
import { state } from '../editor/state';
import { fakeBuffer, makeTrack } from '../model/fixtures';
import { FakeAnalyser, FakeContext, FakeNode, FakeParam, FakeSource } from './fakeAudio';
import { scheduleLead } from './schedule';
import {
  applyTrackLevels,
  autoScrollLeft,
  meterBlock,
  play,
  playbackFrame,
  rescheduleLive,
  rewind,
  stop,
  teardownLiveGraph,
} from './transport';

const layout =
  '<span id="status"></span>' +
  '<button id="play"><span class="ico">▶</span> Play</button>' +
  '<span id="time">00:00.0</span>' +
  '<div id="meterL"></div><div id="meterR"></div>' +
  '<div id="tracks"><div class="playline"></div><div class="playline"></div></div>';

let probe: EditorProbe;
let ctx: FakeContext;
let frames: FrameRequestCallback[];

/** A track of two 4 s clips (0–4 s and 10–14 s), and an empty one. */
function session(): void {
  state.tracks = [
    makeTrack({ id: 1 }, [
      { id: 11, start: 0, duration: 4, buffer: fakeBuffer(4) },
      { id: 12, start: 10, duration: 4, buffer: fakeBuffer(4) },
    ]),
    makeTrack({ id: 2, gain: 0.7 }),
  ];
}

const button = () => document.getElementById('play')!;
const scroller = () => document.getElementById('tracks')!;

beforeEach(() => {
  probe = freshEditor();
  document.body.innerHTML = layout;
  Object.defineProperty(scroller(), 'clientWidth', { value: 615, configurable: true });
  ctx = new FakeContext();
  ctx.currentTime = 1;
  state.ctx = ctx.asContext;
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal('cancelAnimationFrame', () => {});
  session();
});

afterEach(() => vi.unstubAllGlobals());

describe('play and stop', () => {
  it('Play with no clip anywhere only says so', () => {
    state.tracks = [makeTrack({ mute: true })];
    state.ctx = null;
    play();
    expect(probe.status()).toBe('Import audio first');
    expect([state.playing, state.ctx, state.liveChain]).toEqual([false, null, null]);
  });

  it('the first Play builds the chain with its meters, schedules from the playhead and anchors the clock', () => {
    state.cursor = 2;
    play();
    const chain = state.liveChain!;
    expect(chain.ac).toBe(ctx);
    expect(ctx.resumed).toBe(1);
    // The meters' splitter comes after the chain's own, which parts the channels for the shelves.
    const splitter = ctx.all<FakeNode>('splitter2').at(-1)!;
    expect((chain.gain as unknown as FakeNode).targets).toContain(splitter);
    const [left, right] = ctx.all<FakeAnalyser>('analyser');
    expect(splitter.outputs).toEqual([
      [left, 0],
      [right, 1],
    ]);
    expect([left.fftSize, right.fftSize]).toEqual([meterBlock, meterBlock]);
    expect([state.leftAnalyser, state.rightAnalyser]).toEqual([left, right]);
    expect(ctx.all<FakeSource>('source').map((s) => s.started)).toEqual([
      [1 + scheduleLead, 2, 2],
      [1 + scheduleLead + 8, 0, 4],
    ]);
    expect(state.timeOrigin).toBeCloseTo(1 + scheduleLead - 2, 12);
    expect(state.playing).toBe(true);
    expect(button().innerHTML).toBe('<span class="ico">■</span> Stop');
    expect(button().classList.contains('on')).toBe(true);
    // The first frame ran within Play and asked for the next.
    expect(frames).toHaveLength(1);
  });

  it('Stop tears the graph down, zeroes the meters and restores the button; the playhead stays', () => {
    play();
    ctx.currentTime = 3;
    frames.shift()!(0);
    const sources = ctx.all<FakeSource>('source');
    play();
    expect(state.playing).toBe(false);
    expect(sources.every((s) => s.stopped)).toBe(true);
    expect([state.liveGraph, state.liveSources, state.liveNodes, state.frameRequest]).toEqual([null, [], [], null]);
    expect(document.getElementById('meterL')!.style.width).toBe('0%');
    expect(document.getElementById('meterR')!.style.width).toBe('0%');
    expect(button().innerHTML).toBe('<span class="ico">▶</span> Play');
    expect(button().classList.contains('on')).toBe(false);
    expect(state.cursor).toBeCloseTo(3 - 1 - scheduleLead, 12);
    expect(probe.calls.at(-1)).toBe('render');
    // Idle, the context is closed: nothing is left open for a sound server to take down.
    expect([ctx.closed, state.ctx]).toEqual([1, null]);
  });

  it('a later Play builds the chain anew on a fresh context, with the settings as they stand', () => {
    play();
    stop();
    const chain = state.liveChain!;
    const fresh = new FakeContext();
    vi.stubGlobal('AudioContext', function () {
      return fresh;
    });
    state.masterLevel = 0.25;
    play();
    expect(state.ctx).toBe(fresh.asContext);
    expect(state.liveChain!.ac).toBe(fresh);
    expect(state.liveChain!.gain.gain.value).toBe(0.25);
    expect(chain.gain.gain.value).toBe(1);
    expect([ctx.all('analyser').length, fresh.all('analyser').length]).toEqual([2, 2]);
    expect(fresh.all('source')).toHaveLength(2);
    expect(state.paramLog).toEqual([]);
  });

  it('teardown goes on past a source or node that fails', () => {
    play();
    const [first, second] = state.liveSources as unknown as FakeSource[];
    first.failOnStop = true;
    const nodes = state.liveNodes as unknown as FakeNode[];
    nodes[0].failOnDisconnect = true;
    teardownLiveGraph();
    expect(second.stopped).toBe(true);
    expect(nodes.slice(1).every((n) => n.disconnected)).toBe(true);
    expect([state.liveGraph, state.liveSources, state.liveNodes]).toEqual([null, [], []]);
  });

  it('Rewind stops, returns to the start and never plays', () => {
    state.cursor = 5;
    play();
    scroller().scrollLeft = 300;
    rewind();
    expect([state.playing, state.cursor, scroller().scrollLeft]).toEqual([false, 0, 0]);
    rewind();
    expect(state.playing).toBe(false);
  });
});

describe('playbackFrame', () => {
  it('moves playhead, clock, play lines and meters from the audio clock', () => {
    play();
    const [left, right] = ctx.all<FakeAnalyser>('analyser');
    left.samples = Float32Array.from([0, -1]);
    right.samples = Float32Array.from([10 ** (-24 / 20)]);
    ctx.currentTime = 1 + scheduleLead + 2.55;
    frames.shift()!(0);
    expect(state.cursor).toBeCloseTo(2.55, 9);
    expect(document.getElementById('time')!.textContent).toBe('00:02.5');
    for (const line of document.querySelectorAll<HTMLElement>('.playline')) expect(line.style.left).toBe(`${2.55 * 80}px`);
    expect(document.getElementById('meterL')!.style.width).toBe('100%');
    expect(parseFloat(document.getElementById('meterR')!.style.width)).toBeCloseTo(50, 4);
    expect(frames).toHaveLength(1);
    expect(probe.calls).not.toContain('render');
  });

  it('scrolls the playhead back into view, 40 px from the left edge', () => {
    play();
    ctx.currentTime = 1 + scheduleLead + 6;
    frames.shift()!(0);
    // 6 s × 80 px/s = 480 px, beyond 0 + (615 − 215) − 40.
    expect(scroller().scrollLeft).toBe(440);
  });

  it('past the timeline length: back to 0 and stopped', () => {
    play();
    ctx.currentTime = 1 + scheduleLead + 30.01;
    frames.shift()!(0);
    expect([state.playing, state.cursor, frames.length]).toEqual([false, 0, 0]);
    expect(button().classList.contains('on')).toBe(false);
  });

  it('does nothing and asks for no frame once stopped', () => {
    playbackFrame();
    expect([frames.length, state.cursor]).toEqual([0, 0]);
  });

  it('a Play beyond the end stops within the Play itself', () => {
    state.cursor = 31;
    play();
    expect([state.playing, state.cursor]).toEqual([false, 0]);
  });
});

describe('autoScrollLeft', () => {
  it.each([
    ['in view', 100, 0, 400, null],
    ['at the right margin', 360, 0, 400, null],
    ['past the right margin', 361, 0, 400, 321],
    ['left of the view', 50, 200, 400, 10],
    ['near the start, left of the view', 20, 200, 400, 0],
  ])('%s', (_name, x, scrollLeft, visible, expected) => {
    expect(autoScrollLeft(x, scrollLeft, visible)).toBe(expected);
  });
});

describe('live changes', () => {
  it('applyTrackLevels smooths every bus to its effective gain; new tracks are passed over', () => {
    play();
    state.tracks[0].mute = true;
    state.tracks.push(makeTrack({ id: 3 }));
    ctx.currentTime = 4;
    applyTrackLevels();
    expect(state.paramLog).toEqual([
      { at: 4, label: 'track 1 level', value: 0, playing: true },
      { at: 4, label: 'track 2 level', value: 0.7, playing: true },
    ]);
    const bus1 = state.liveGraph!.bus.get(1)!.gain.gain as unknown as FakeParam;
    expect(bus1.calls).toEqual([
      ['cancelScheduledValues', 4],
      ['setTargetAtTime', 0, 4, 0.03],
    ]);
  });

  it('applyTrackLevels does nothing while stopped', () => {
    applyTrackLevels();
    expect(state.paramLog).toEqual([]);
  });

  it('rescheduleLive rebuilds the sources from the current position without stopping', () => {
    play();
    const before = ctx.all<FakeSource>('source');
    ctx.currentTime = 1 + scheduleLead + 3;
    state.tracks[0].clips.pop();
    rescheduleLive();
    expect(before.every((s) => s.stopped)).toBe(true);
    const after = state.liveSources as unknown as FakeSource[];
    expect(after.map((s) => s.started)).toEqual([[ctx.currentTime + scheduleLead, 3, 1]]);
    expect(state.timeOrigin).toBeCloseTo(ctx.currentTime + scheduleLead - 3, 9);
    expect(state.playing).toBe(true);
  });

  it('rescheduleLive does nothing while stopped', () => {
    rescheduleLive();
    expect(ctx.nodes).toEqual([]);
  });
});
