// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetState, state } from '../editor/state';
import { makeTrack } from '../model/fixtures';
import type { Clip } from '../model/types';
import { drawWaveTile, paintVisibleTiles, schedulePaint } from './paint';
import { computePeaks } from './peaks';
import { tileLayout } from './tiles';

interface Bar {
  x: number;
  y: number;
  w: number;
  h: number;
  alpha: number;
  fill: unknown;
}

/** Records the rectangles a tile fills; canvases keep one recorder each, like real contexts. */
class FakeContext {
  bars: Bar[] = [];
  cleared: number[][] = [];
  globalAlpha = 1;
  fillStyle: unknown = '#000000';
  gradients: { args: number[]; stops: [number, string][] }[] = [];
  clearRect(...args: number[]) {
    this.cleared.push(args);
  }
  points: [number, number][] = [];
  fillRect(x: number, y: number, w: number, h: number) {
    this.bars.push({ x, y, w, h, alpha: this.globalAlpha, fill: this.fillStyle });
  }
  beginPath() {
    this.points = [];
  }
  moveTo(x: number, y: number) {
    this.points.push([x, y]);
  }
  lineTo(x: number, y: number) {
    this.points.push([x, y]);
  }
  closePath() {}
  /** Reads the filled outline back as bars: a rightward 1 px step is a column's top, a leftward one its bottom. */
  fill() {
    const tops = new Map<number, number>();
    const bottoms = new Map<number, number>();
    this.points.forEach(([x, y], i) => {
      const next = this.points[i + 1];
      if (!next || next[1] !== y) return;
      if (next[0] === x + 1) tops.set(x, y);
      if (next[0] === x - 1) bottoms.set(next[0], y);
    });
    for (const [x, y] of [...tops].sort((a, b) => a[0] - b[0])) {
      this.bars.push({ x, y, w: 1, h: bottoms.get(x)! - y, alpha: this.globalAlpha, fill: this.fillStyle });
    }
  }
  createLinearGradient(...args: number[]) {
    const gradient = { args, stops: [] as [number, string][], addColorStop: (o: number, c: string) => gradient.stops.push([o, c]) };
    this.gradients.push(gradient);
    return gradient;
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

const barsOf = (canvas: HTMLCanvasElement) => contexts.get(canvas)!.bars;

describe('drawWaveTile', () => {
  it('draws a full-scale sample to 46 % either side of the centre, in device pixels', () => {
    const canvas = canvasOf(90);
    const clip = clipOf([Float32Array.from({ length: 400 }, (_, i) => (i % 2 ? 1 : -1))]);
    expect(drawWaveTile(canvas, clip, { x: 0, w: 100, px: 200 }, 100, 2, '#6bccd5')).toBe(true);
    expect([canvas.width, canvas.height]).toEqual([200, 180]);
    const ctx = contexts.get(canvas)!;
    expect(ctx.cleared).toEqual([[0, 0, 200, 180]]);
    const bars = ctx.bars.slice(0, -1);
    expect(bars).toHaveLength(200);
    expect(bars[0].y).toBeCloseTo(7.2, 9);
    expect(bars[0].y + bars[0].h).toBeCloseTo(172.8, 9);
    expect(bars.every((b, i) => b.x === i && b.w === 1 && b.alpha === 0.92)).toBe(true);
    expect(ctx.gradients).toEqual([
      {
        args: [0, 0, 0, 180],
        stops: [
          [0, '#ffffff'],
          [0.3, '#6bccd5'],
          [0.5, '#e9fbff'],
          [0.7, '#6bccd5'],
          [1, '#ffffff'],
        ],
        addColorStop: expect.any(Function),
      },
    ]);
    expect(bars[0].fill).toBe(ctx.gradients[0]);
    expect(ctx.bars.at(-1)).toEqual({ x: 0, y: 90, w: 200, h: 1, alpha: 0.35, fill: '#ffffff' });
  });

  it.each([
    [1, 1],
    [2, 1],
    [3, 2],
  ])('at ratio %s the centre line is %s device px high', (ratio, height) => {
    const canvas = canvasOf(90);
    drawWaveTile(canvas, clipOf([new Float32Array(100)]), { x: 0, w: 10, px: Math.round(10 * ratio) }, 10, ratio, '#f3a44b');
    expect(barsOf(canvas).at(-1)?.h).toBe(height);
  });

  it.each([
    ['an offset past the end', { offset: 5 }],
    ['a zero duration', { duration: 0 }],
    ['no audio', { buffer: null }],
  ])('draws silence for %s: one device px at the centre in every column', (_name, fields) => {
    const canvas = canvasOf(90);
    drawWaveTile(canvas, clipOf([new Float32Array(100).fill(0.5)], fields), { x: 0, w: 50, px: 50 }, 50, 1, '#f3a44b');
    const bars = barsOf(canvas).slice(0, -1);
    expect(bars).toHaveLength(50);
    expect(bars.every((b) => b.y === 45 && b.h === 1)).toBe(true);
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
    const drawn = layout.flatMap((tile) => {
      const canvas = canvasOf(100);
      drawWaveTile(canvas, clip, tile, widthPx, 2, '#f3a44b');
      return barsOf(canvas).slice(0, -1);
    });
    expect(drawn).toHaveLength(10000);
    const expectedTops = [...whole.max].map((max) => 100 - max * (200 * 0.46));
    expect(drawn.map((b) => b.y)).toEqual(expectedTops);
  });

  it('shows the whole clip in one column when it is narrower than a pixel', () => {
    // A 10 s clip at 0.02 px/s is 0.2 px wide: one tile 1 px wide.
    const samples = Float32Array.from({ length: 10000 }, (_, i) => (i === 1234 ? -0.5 : i === 8765 ? 0.75 : 0));
    const canvas = canvasOf(100);
    const [tile] = tileLayout(0.2, 1);
    drawWaveTile(canvas, clipOf([samples]), tile, 0.2, 1, '#f3a44b');
    const [bar] = barsOf(canvas);
    expect(bar.y).toBeCloseTo(50 - 0.75 * 46, 9);
    expect(bar.y + bar.h).toBeCloseTo(50 + 0.5 * 46, 9);
    expect(barsOf(canvas)).toHaveLength(2);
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
