// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetHooks, wireHooks } from '../editor/hooks';
import { resetState, state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import type { Clip, Track } from '../model/types';
import { paintWindow } from './paint';
import { render } from './render';
import { tileLayout } from './tiles';
import { timelineViewWidth, zoomBy, zoomFromSlider, zoomToFit } from './view';

/** The shell fields render writes, a timeline container with a laid-out inner width, and recorded hooks. */
function setup(innerWidthPx = 1215) {
  resetState();
  resetHooks();
  document.body.innerHTML =
    '<span id="time"></span><p id="session"></p><span id="trackCount"></span><span id="zoomText"></span>' +
    '<input type="range" id="zoom" min="0" max="1000" step="1"><span id="status"></span>' +
    '<input type="file" id="files" hidden><div id="tracks"></div>';
  const container = document.getElementById('tracks')!;
  Object.defineProperty(container, 'clientWidth', { configurable: true, get: () => innerWidthPx });
  const calls: string[] = [];
  wireHooks({
    render,
    renderInspector: () => void calls.push(`inspector:${container.childElementCount}`),
    applyTrackLevels: () => void calls.push('applyTrackLevels'),
    rescheduleLive: () => void calls.push('rescheduleLive'),
    beginClipDrag: (_e, el) => void calls.push(`clipDrag:${el.dataset.clip}`),
    beginTrackDrag: (_e, el) => void calls.push(`trackDrag:${el.dataset.track}`),
  });
  const text = (id: string) => document.getElementById(id)!.textContent;
  const slider = () => (document.getElementById('zoom') as HTMLInputElement).value;
  return { container, calls, text, slider };
}

function session(...tracks: [Partial<Track>, Partial<Clip>[]][]): Track[] {
  state.tracks = tracks.map(([fields, clips]) => makeTrack(fields, clips));
  return state.tracks;
}

const click = (el: Element, clientX = 0) => el.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX }));
const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector<T>(sel)!;

describe('render', () => {
  it('shows the empty state on a fresh editor, and its button opens the file picker for new tracks', () => {
    const { container, calls, text, slider } = setup();
    render();
    expect(container.firstElementChild?.className).toBe('empty');
    expect([text('trackCount'), text('zoomText'), slider(), text('time'), text('session')]).toEqual([
      '0 tracks',
      '80 px/s',
      '883',
      '00:00.0',
      'Untitled Session',
    ]);
    const picker = q<HTMLInputElement>('#files');
    picker.dataset.track = '4';
    const opened = vi.spyOn(picker, 'click');
    click(q('#emptyImport'));
    expect(opened).toHaveBeenCalledOnce();
    expect(picker.hasAttribute('data-track')).toBe(false);
    expect(calls).toEqual(['inspector:1']);
  });

  it('writes the ruler and one row per track, all lanes equally wide, then the inspector', () => {
    const { container, calls, text } = setup();
    session([{ id: 1 }, [{ id: 2, start: 0, duration: 10 }]], [{ id: 3 }, []]);
    state.cursor = 1.25;
    render();
    expect([...container.children].map((c) => c.className)).toEqual(['ruler', 'track', 'track']);
    expect(text('trackCount')).toBe('2 tracks');
    expect(text('time')).toBe('00:01.2');
    // 30 s at 80 px/s in a 1000 px view
    const widths = [...container.querySelectorAll<HTMLElement>('#rulerLane, .wavearea')].map((l) => l.style.width);
    expect(widths).toEqual(['2640px', '2640px', '2640px']);
    const ticks = [...container.querySelectorAll('.tick')];
    expect([ticks.length, ticks[0].textContent, ticks.at(-1)?.textContent]).toEqual([33, '0:00', '0:32']);
    expect((ticks.at(-1) as HTMLElement).style.left).toBe('2560px');
    expect(q('.ruler-head').textContent).toBe('TIME');
    const rulerPlay = q('#rulerLane').lastElementChild as HTMLElement;
    expect([rulerPlay.className, rulerPlay.style.left]).toEqual(['playline ruler-play', '100px']);
    expect(calls).toEqual(['inspector:3']);
  });

  it.each([
    [0.02, '3600'],
    [1, '120'],
    [20, '5'],
    [60, '2'],
    [80, '1'],
  ])('labels the ruler at %s px/s every %s s', (zoom, step) => {
    setup();
    session([{}, []]);
    state.zoom = zoom;
    render();
    const ticks = [...document.querySelectorAll<HTMLElement>('.tick')];
    expect(ticks.length).toBeGreaterThan(1);
    expect(parseFloat(ticks[1].style.left) / zoom).toBeCloseTo(Number(step), 9);
  });

  it('keeps the scroll offsets across a render', () => {
    const { container } = setup();
    session([{}, [{ start: 0, duration: 600 }]]);
    render();
    container.scrollLeft = 700;
    container.scrollTop = 40;
    render();
    expect([container.scrollLeft, container.scrollTop]).toEqual([700, 40]);
  });

  it.each([
    ['a render of the same session', () => {}],
    ['the empty state', () => (state.tracks = [])],
  ])('gives back the pixels of the painted tiles it replaces with %s', (_name, change) => {
    setup();
    session([{ id: 1 }, [{ id: 2, start: 0, duration: 300 }]]);
    render();
    const old = [...document.querySelectorAll<HTMLCanvasElement>('canvas.tile')];
    expect(old.length).toBeGreaterThan(2);
    // The first two painted, the rest never reached by a pass.
    for (const canvas of old.slice(0, 2)) {
      canvas.width = Number(canvas.dataset.px);
      canvas.height = 90;
      canvas.dataset.drawn = '1';
    }
    change();
    render();
    expect(old.some((canvas) => canvas.isConnected)).toBe(false);
    expect(old.map((canvas) => [canvas.width, canvas.height])).toEqual([
      [0, 0],
      [0, 0],
      ...old.slice(2).map(() => [300, 150]),
    ]);
  });

  it('hands pointer-down on clips and headers to pointer editing', () => {
    const { calls } = setup();
    session([{ id: 1 }, [{ id: 5 }]]);
    render();
    calls.length = 0;
    q('.clip').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    q('.trackhead').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(calls).toEqual(['clipDrag:5', 'trackDrag:1']);
  });
});

describe('rebuild and painting', () => {
  afterEach(() => vi.restoreAllMocks());

  /** Canvases whose 2D context takes pixels, so that the pass inside the render can paint them. */
  function paintableCanvases() {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
      () =>
        ({
          fillStyle: '#000000',
          createImageData: (width: number, height: number) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }),
          putImageData: () => {},
        }) as unknown as CanvasRenderingContext2D,
    );
  }

  const tiles = () => [...document.querySelectorAll<HTMLCanvasElement>('canvas.tile')];
  /** The tiles the pass must have painted for a scroll offset: those in the painting window, and only they. */
  const near = (scrollLeftPx: number) => {
    const { lo, hi } = paintWindow(scrollLeftPx, 1215);
    return tiles().map((t) => Number(t.dataset.lx) + Number(t.dataset.w) >= lo && Number(t.dataset.lx) <= hi);
  };

  it('leaves every clip with a full row of new tiles, painted exactly where the window reaches', () => {
    const { container } = setup();
    paintableCanvases();
    session(
      [{ id: 1 }, [{ id: 11, start: 0, duration: 600 }, { id: 12, start: 700, duration: 5 }]],
      [{ id: 2 }, [{ id: 21, start: 150, duration: 60 }]],
    );
    render();
    const before = new Set(tiles());
    container.scrollLeft = 20000;
    render();

    const clips = [...container.querySelectorAll<HTMLElement>('.clip')];
    expect(clips.map((c) => c.dataset.clip)).toEqual(['11', '12', '21']);
    expect(clips.map((c) => c.querySelectorAll('canvas.tile').length)).toEqual(
      state.tracks.flatMap((t) => t.clips.map((clip) => tileLayout(clip.duration * state.zoom).length)),
    );
    expect(tiles().some((t) => before.has(t))).toBe(false);
    const painted = tiles().map((t) => t.dataset.drawn === '1');
    expect(painted).toEqual(near(20000));
    expect(painted.filter(Boolean).length).toBeGreaterThan(1);
    // The rest are as the markup wrote them: never painted, never sized.
    const rest = tiles().filter((t) => t.dataset.drawn !== '1');
    expect(rest.some((t) => t.hasAttribute('data-drawn') || t.hasAttribute('width') || t.hasAttribute('height'))).toBe(false);
  });

  it('paints for the offset the container keeps once the lanes shrink under it', () => {
    const { container } = setup();
    paintableCanvases();
    session([{ id: 1 }, [{ id: 11, start: 0, duration: 600 }]]);
    render();
    container.scrollLeft = 40000;
    state.zoom = 8;
    render();
    // 600 s at 8 px/s: lanes of 5040 px after the 210 px header, so the offset ends at 5250 − 1215.
    expect(tiles().map((t) => t.dataset.drawn === '1')).toEqual(near(4035));
    expect(tiles()[0].dataset.drawn).toBe('1');
  });

  it('reads all the geometry it needs before it writes anything', () => {
    const { container } = setup();
    paintableCanvases();
    session([{ id: 1 }, [{ id: 11, start: 0, duration: 600 }]], [{ id: 2 }, [{ id: 21, start: 3, duration: 9 }]]);
    render();
    const log: string[] = [];
    let scroll = 700;
    Object.defineProperty(container, 'scrollLeft', {
      configurable: true,
      get: () => (log.push('read scrollLeft'), scroll),
      set: (v: number) => (log.push('write scrollLeft'), (scroll = v)),
    });
    const html = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML')!;
    Object.defineProperty(container, 'innerHTML', {
      configurable: true,
      get: () => html.get!.call(container),
      set: (v: string) => (log.push('write content'), html.set!.call(container, v)),
    });
    for (const name of ['clientWidth', 'clientHeight', 'offsetWidth', 'offsetHeight'] as const) {
      const read = vi.spyOn(HTMLElement.prototype, name, 'get');
      read.mockImplementation(() => (log.push(`read ${name}`), 0));
    }
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(() => (log.push('read box'), new DOMRect()));
    render();
    const firstWrite = log.findIndex((entry) => entry.startsWith('write'));
    expect(log.slice(firstWrite)).toEqual(['write content']);
    expect(tiles().some((t) => t.dataset.drawn === '1')).toBe(true);
  });
});

describe('header buttons', () => {
  const button = (tid: number, act: string) => q<HTMLButtonElement>(`.track[data-track="${tid}"] [data-act="${act}"]`);

  it.each(['mute', 'solo'] as const)('%s is one undo step, applies the levels and shows its state', (act) => {
    const { calls } = setup();
    const [track] = session([{ id: 1 }, []]);
    render();
    click(button(1, act));
    expect(track[act]).toBe(true);
    expect(state.undoStack).toHaveLength(1);
    expect(state.undoStack[0].tracks[0][act]).toBe(false);
    expect(calls).toContain('applyTrackLevels');
    expect(button(1, act).classList.contains('on')).toBe(true);
    click(button(1, act));
    expect([track[act], state.undoStack.length]).toEqual([false, 2]);
  });

  it('addclip points the file picker at the track and opens it', () => {
    setup();
    session([{ id: 1 }, []], [{ id: 2 }, []]);
    render();
    const picker = q<HTMLInputElement>('#files');
    const opened = vi.spyOn(picker, 'click');
    click(button(2, 'addclip'));
    expect(picker.dataset.track).toBe('2');
    expect(opened).toHaveBeenCalledOnce();
  });

  it('up, down and deltrack reorder and delete the track', async () => {
    setup();
    session([{ id: 1 }, []], [{ id: 2 }, []], [{ id: 3 }, []]);
    render();
    click(button(2, 'up'));
    expect(state.tracks.map((t) => t.id)).toEqual([2, 1, 3]);
    click(button(2, 'down'));
    click(button(2, 'down'));
    expect(state.tracks.map((t) => t.id)).toEqual([1, 3, 2]);
    click(button(3, 'deltrack'));
    await vi.waitFor(() => expect(state.tracks.map((t) => t.id)).toEqual([1, 2]));
    expect([...document.querySelectorAll('.track')].map((t) => (t as HTMLElement).dataset.track)).toEqual(['1', '2']);
  });
});

describe('lane and ruler clicks', () => {
  function playing(currentTime: number) {
    state.playing = true;
    state.ctx = { currentTime } as AudioContext;
  }

  it('a lane click moves the playhead, selects the track and keeps the clip selection', () => {
    const { calls } = setup();
    session([{ id: 1 }, [{ id: 10, start: 20, duration: 2 }]], [{ id: 2 }, []]);
    state.selected = { tid: 1, cid: 10 };
    render();
    click(q('.wavearea[data-track="2"]'), 400);
    expect([state.cursor, state.selTrack, state.selected]).toEqual([5, 2, { tid: 1, cid: 10 }]);
    expect(q('.track[data-track="2"]').classList.contains('tsel')).toBe(true);
    expect(calls).not.toContain('rescheduleLive');
  });

  it.each([
    ['inside a clip', () => click(q('.clip .cliplabel'), 400)],
    [
      'that ends a clip drag',
      () => {
        state.clipDrag = { moved: true } as typeof state.clipDrag;
        click(q('.wavearea'), 400);
      },
    ],
  ])('a click %s leaves the playhead', (_name, act) => {
    setup();
    session([{ id: 1 }, [{ id: 10, start: 0, duration: 20 }]]);
    state.cursor = 1;
    render();
    act();
    expect([state.cursor, state.selTrack]).toEqual([1, null]);
  });

  it('a press on a clip that did not move still lets the lane click through', () => {
    setup();
    session([{ id: 1 }, []]);
    render();
    state.clipDrag = { moved: false } as typeof state.clipDrag;
    click(q('.wavearea'), 80);
    expect(state.cursor).toBe(1);
  });

  it('a ruler click moves the playhead and leaves the selection', () => {
    setup();
    session([{ id: 1 }, []]);
    state.selTrack = 1;
    render();
    click(q('.tick'), 160);
    expect([state.cursor, state.selTrack]).toEqual([2, 1]);
    expect(q('.ruler-play').style.left).toBe('160px');
    click(q('#rulerLane'), -50);
    expect(state.cursor).toBe(0);
  });

  it.each([
    ['lane', '.wavearea'],
    ['ruler', '#rulerLane'],
  ])('a %s click while playing goes on playing from the clicked time', (_name, selector) => {
    const { calls } = setup();
    session([{ id: 1 }, []]);
    playing(12);
    render();
    click(q(selector), 400);
    expect([state.cursor, state.timeOrigin]).toEqual([5, 7]);
    expect(calls.filter((c) => c === 'rescheduleLive')).toHaveLength(1);
  });
});

describe('zoom', () => {
  it('zoom to fit spreads the whole timeline over the view, scrolls to the start and reports', () => {
    const { container, text } = setup(1000);
    session([{}, [{ start: 0, duration: 12 }]]);
    render();
    container.scrollLeft = 900;
    container.scrollTop = 30;
    zoomToFit();
    expect(state.zoom).toBeCloseTo(761 / 30, 12);
    expect(text('status')).toBe('Zoom to Fit · whole session (00:30.0) in view · 25 px/s');
    expect([container.scrollLeft, container.scrollTop]).toEqual([0, 30]);
    expect(q('.wavearea').style.width).toBe('785px');
  });

  it.each([
    [1000, 785],
    [250, 100],
    [null, 685],
  ])('the visible lane width for zoom to fit in a %s px container is %s px', (inner, width) => {
    setup(inner ?? 0);
    if (inner === null) document.getElementById('tracks')!.remove();
    expect(timelineViewWidth()).toBe(width);
  });

  it('zoom to fit without tracks only says what to do first', () => {
    const { text } = setup();
    state.zoom = 33;
    zoomToFit();
    expect([state.zoom, text('status')]).toEqual([33, 'Import audio first, then Zoom to Fit shows the whole file']);
  });

  it('zoom to fit stays at the smallest zoom when even that is too wide', () => {
    setup();
    session([{}, [{ start: 0, duration: 200000 }]]);
    zoomToFit();
    expect(state.zoom).toBe(0.02);
    expect(q('.wavearea').style.width).toBe(`${4000 + 240}px`);
  });

  it('steps in up to the largest zoom and out by the same factor', () => {
    const { text } = setup();
    const seen: number[] = [];
    for (let i = 0; i < 4; i++) {
      zoomBy(1.5);
      seen.push(state.zoom);
    }
    expect(seen).toEqual([120, 180, 240, 240]);
    state.zoom = 80;
    zoomBy(1 / 1.5);
    expect(state.zoom).toBeCloseTo(53.333, 3);
    expect(text('zoomText')).toBe('53 px/s');
  });

  it('the slider position becomes the zoom and the zoom label follows', () => {
    const { text, slider } = setup();
    zoomFromSlider('0');
    expect([state.zoom, text('zoomText'), slider()]).toEqual([0.02, '0.02 px/s', '0']);
    zoomFromSlider('not a number');
    expect([state.zoom, slider()]).toEqual([80, '883']);
  });
});
