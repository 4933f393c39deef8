// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetState, state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import type { Clip } from '../model/types';
import { drawWaveTile, paintVisibleTiles, schedulePaint } from './paint';
import { computePeaks } from './peaks';
import { tileLayout } from './tiles';

/** What a tile put on its canvas: the buffer and the rectangle of it that went on. */
interface Put {
  image: ImageData;
  rect: number[];
}

/** Records what a tile puts on its canvas; canvases keep one recorder each, like real contexts. */
class FakeContext {
  fillStyle = '#000000';
  puts: Put[] = [];
  createImageData(width: number, height: number) {
    return { width, height, data: new Uint8ClampedArray(width * height * 4) } as ImageData;
  }
  putImageData(image: ImageData, ...rect: number[]) {
    // A copy: the painter reuses its buffer for the next tile.
    this.puts.push({ image: { ...image, data: image.data.slice() } as ImageData, rect });
  }
}

const contexts = new WeakMap<HTMLCanvasElement, FakeContext>();
let contextsAvailable = true;

beforeEach(() => {
  resetState();
  contextsAvailable = true;
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    if (!contextsAvailable) return null;
    if (!contexts.has(this)) contexts.set(this, new FakeContext());
    return contexts.get(this) as unknown as CanvasRenderingContext2D;
  } as never);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Decoded audio stand-in that hands out the same arrays on every request. */
function buffer(channels: Float32Array[], sampleRate = 1000): AudioBuffer {
  return {
    numberOfChannels: channels.length,
    sampleRate,
    length: channels[0].length,
    duration: channels[0].length / sampleRate,
    getChannelData: (c: number) => channels[c],
  } as unknown as AudioBuffer;
}

function clipOf(samples: Float32Array[], fields: Partial<Clip> = {}): Clip {
  const audio = buffer(samples);
  return { id: 1, name: 'c', buffer: audio, start: 0, offset: 0, duration: audio.duration, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false, ...fields };
}

function canvasOf(heightPx: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  Object.defineProperty(canvas, 'clientHeight', { value: heightPx });
  return canvas;
}

const put = (canvas: HTMLCanvasElement) => {
  const puts = contexts.get(canvas)!.puts;
  expect(puts).toHaveLength(1);
  return puts[0];
};

/** Column x of what the canvas got: its rows' alpha values. */
function column(canvas: HTMLCanvasElement, x: number): number[] {
  const { image } = put(canvas);
  return Array.from({ length: canvas.height }, (_, y) => image.data[(y * image.width + x) * 4 + 3]);
}

/** The rows of column x that hold anything. */
const litRows = (canvas: HTMLCanvasElement, x: number) =>
  column(canvas, x).flatMap((alpha, y) => (alpha ? [y] : []));

describe('drawWaveTile', () => {
  it('draws a full-scale sample to 46 % either side of the centre in every column, in device pixels, over the whole canvas', () => {
    const canvas = canvasOf(90);
    const clip = clipOf([Float32Array.from({ length: 400 }, (_, i) => (i % 2 ? 1 : -1))]);
    expect(drawWaveTile(canvas, clip, { x: 0, w: 100, px: 200 }, 100, 2, '#6bccd5')).toBe(true);
    expect([canvas.width, canvas.height]).toEqual([200, 180]);
    expect(put(canvas).rect).toEqual([0, 0, 0, 0, 200, 180]);
    // From 7.2 to 172.8: the end rows covered 0.8, at 0.92 opacity; the centre line at row 90.
    const bar = Array.from({ length: 180 }, (_, y): number => (y === 7 || y === 172 ? 188 : y > 7 && y < 172 ? 235 : 0));
    bar[90] = 242;
    for (const x of [0, 1, 100, 199]) expect(column(canvas, x)).toEqual(bar);
    const { data, width } = put(canvas).image;
    // Row 53's centre lies at 0.297 of the height, a hair short of the track's colour (107, 204, 213) at 0.3.
    expect([...data.subarray(53 * width * 4, 53 * width * 4 + 3)]).toEqual([108, 204, 213]);
  });

  it.each([
    [1, [45]],
    [2, [90]],
    [3, [135, 136]],
  ])('at ratio %s the centre line covers rows %j', (ratio, rows) => {
    const canvas = canvasOf(90);
    const px = Math.round(10 * ratio);
    drawWaveTile(canvas, clipOf([Float32Array.from({ length: 100 }, () => 0.5)]), { x: 0, w: 10, px }, 10, ratio, '#f3a44b');
    // Samples at 0.5 draw a bar from mid − 0.5 × scale, 1 px high: the line lies below it.
    const lineRows = column(canvas, px - 1).flatMap((alpha, y) => (alpha === 89 ? [y] : []));
    expect(lineRows).toEqual(rows);
  });

  it.each([
    ['an offset past the end', { offset: 5 }],
    ['a zero duration', { duration: 0 }],
    ['no audio', { buffer: null }],
  ])('draws silence for %s: one device px at the centre in every column', (_name, fields) => {
    const canvas = canvasOf(90);
    drawWaveTile(canvas, clipOf([new Float32Array(100).fill(0.5)], fields), { x: 0, w: 50, px: 50 }, 50, 1, '#f3a44b');
    for (let x = 0; x < 50; x++) expect(litRows(canvas, x)).toEqual([45]);
  });

  it.each([
    [1, 89],
    [2, 178],
    [1.5, 134],
  ])('takes 89 CSS px at ratio %s (%s device px) when the canvas has no laid-out height', (ratio, height) => {
    const canvas = canvasOf(0);
    drawWaveTile(canvas, clipOf([new Float32Array(10)]), { x: 0, w: 10, px: 10 }, 10, ratio, '#f3a44b');
    expect(canvas.height).toBe(height);
  });

  it('draws each tile of a long clip from its own stretch of the clip-wide columns', () => {
    const samples = Float32Array.from({ length: 20000 }, (_, i) => Math.sin(i / 50) * (i / 20000));
    const clip = clipOf([samples]);
    const widthPx = 5000;
    const whole = computePeaks([samples], 1000, 0, 20, 10000);
    const layout = tileLayout(widthPx, 2);
    expect(layout.map((t) => t.px)).toEqual([4096, 4096, 1808]);
    const firstLit = layout.flatMap((tile) => {
      const canvas = canvasOf(100);
      drawWaveTile(canvas, clip, tile, widthPx, 2, '#f3a44b');
      return Array.from({ length: tile.px }, (_, x) => litRows(canvas, x)[0]);
    });
    // A bar's top row is lit unless the bar covers too little of it to show at 0.92 opacity; the centre line
    // at row 100 is lit in every column.
    const expected = [...whole.max].map((max) => {
      const top = 100 - max * (200 * 0.46);
      const row = Math.floor(top);
      return Math.min(100, (row + 1 - top) * 255 * 0.92 >= 0.5 ? row : row + 1);
    });
    expect(firstLit).toEqual(expected);
  });

  it('shows the whole clip in one column when it is narrower than a pixel', () => {
    // A 10 s clip at 0.02 px/s is 0.2 px wide: one tile 1 px wide.
    const samples = Float32Array.from({ length: 10000 }, (_, i) => (i === 1234 ? -0.5 : i === 8765 ? 0.75 : 0));
    const canvas = canvasOf(100);
    const [tile] = tileLayout(0.2, 1);
    drawWaveTile(canvas, clipOf([samples]), tile, 0.2, 1, '#f3a44b');
    // From 50 − 0.75 × 46 = 15.5 down to 50 + 0.5 × 46 = 73.
    const lit = litRows(canvas, 0);
    expect([lit[0], lit.at(-1), column(canvas, 0)[15]]).toEqual([15, 72, 117]);
    expect(put(canvas).rect).toEqual([0, 0, 0, 0, 1, 100]);
  });

  it('sizes the canvas but reports false without a 2D context', () => {
    contextsAvailable = false;
    const canvas = canvasOf(90);
    expect(drawWaveTile(canvas, clipOf([new Float32Array(10)]), { x: 0, w: 10, px: 20 }, 10, 2, '#f3a44b')).toBe(false);
    expect([canvas.width, canvas.height]).toEqual([20, 180]);
  });
});

describe('painting window', () => {
  /** A container scrolled to scrollLeftPx, 1000 px wide, holding tiles of clip 1 on track 1. */
  function timeline(tiles: [lx: number, w: number][], clipId = 1) {
    document.body.innerHTML = '<div id="tracks"></div>';
    const container = document.getElementById('tracks')!;
    let scroll = 0;
    Object.defineProperty(container, 'clientWidth', { value: 1000 });
    Object.defineProperty(container, 'scrollLeft', { get: () => scroll, set: (v) => (scroll = v) });
    state.tracks = [makeTrack({ id: 1 }, [])];
    state.tracks[0].clips.push(clipOf([new Float32Array(20000).fill(0.25)], { id: 1, duration: 20 }));
    state.zoom = 1000 / 4;
    container.innerHTML = tiles
      .map(([lx, w]) => `<canvas class="tile" data-track="1" data-clip="${clipId}" data-x="${lx}" data-lx="${lx}" data-w="${w}" data-px="${w}"></canvas>`)
      .join('');
    const canvases = [...container.querySelectorAll('canvas')];
    const drawn = () => canvases.map((c) => c.dataset.drawn ?? null);
    return { container, canvases, drawn, scrollTo: (x: number) => (scroll = x) };
  }

  it('paints tiles up to 1600 px past the view and releases painted tiles that fall far behind', () => {
    const { canvases, drawn, scrollTo } = timeline([
      [0, 2048],
      [2500, 500],
      [2700, 400],
    ]);
    paintVisibleTiles();
    expect(drawn()).toEqual(['1', '1', null]);
    scrollTo(5000);
    paintVisibleTiles();
    // lo = 5000 − 210 − 1600 = 3190: everything lies before it
    expect(drawn()).toEqual(['0', '0', null]);
    expect([canvases[0].width, canvases[0].height]).toEqual([0, 0]);
    scrollTo(0);
    paintVisibleTiles();
    expect(drawn()).toEqual(['1', '1', null]);
    expect(canvases[0].width).toBe(2048);
  });

  it('reaches the header allowance plus the margin to the left of the view', () => {
    const { drawn, scrollTo } = timeline([
      [900, 289],
      [900, 291],
    ]);
    scrollTo(3000);
    paintVisibleTiles();
    // lo = 3000 − 1810 = 1190
    expect(drawn()).toEqual([null, '1']);
  });

  it('leaves a tile of a vanished clip unpainted', () => {
    const { drawn } = timeline([[0, 100]], 99);
    paintVisibleTiles();
    expect(drawn()).toEqual([null]);
  });

  it('tries a tile again when it could not be painted', () => {
    const { drawn } = timeline([[0, 100]]);
    contextsAvailable = false;
    paintVisibleTiles();
    expect(drawn()).toEqual([null]);
    contextsAvailable = true;
    paintVisibleTiles();
    expect(drawn()).toEqual(['1']);
  });

  it('does nothing without a timeline container', () => {
    document.body.innerHTML = '';
    expect(() => paintVisibleTiles()).not.toThrow();
  });
});

describe('schedulePaint', () => {
  it('runs one painting pass at the next frame for any number of requests', () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    document.body.innerHTML = '<div id="tracks"></div>';
    const container = document.getElementById('tracks')!;
    const passes = vi.spyOn(container, 'querySelectorAll');
    for (let i = 0; i < 200; i++) schedulePaint();
    expect(frames).toHaveLength(1);
    expect(passes).not.toHaveBeenCalled();
    frames[0](0);
    expect(passes).toHaveBeenCalledOnce();
    schedulePaint();
    expect(frames).toHaveLength(2);
    frames[1](0);
  });
});
