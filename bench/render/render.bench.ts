// `render` rebuilds the whole timeline after every change. Measured in the
// editor's own layout for 1, 10, 100 and 1,000 clips spread over 8 tracks,
// with the growth exponent. Each size is timed with the clips in view (the
// painting pass fills fresh tile canvases) against as many bare boxes parsed
// and laid out, in the same rounds, and with the same clips moved far past
// the view (no tile is painted), which separates markup from painting; at
// 1,000 clips the time is split further to show what dominates. `render`
// reads no layout after it writes, so the style and layout of its content
// and the rasterising of the painted tiles follow in the next frame and are
// not included here (the split below shows the layout; the edit benchmark
// includes all of it, input to next paint).
import { viewAllowancePx } from '../../web/src/constants';
import { wireHooks } from '../../web/src/editor/hooks';
import { timelineLength } from '../../web/src/editor/session';
import { state } from '../../web/src/editor/state';
import { renderInspector } from '../../web/src/panels/inspector';
import { laneWidth } from '../../web/src/timeline/lane';
import { trackRowHtml } from '../../web/src/timeline/markup';
import { paintVisibleTiles } from '../../web/src/timeline/paint';
import { render } from '../../web/src/timeline/render';
import { rulerHtml } from '../../web/src/timeline/ruler';
import { bareBoxesHtml, clipSession, finish, fmt, mountEditor, paintedTiles, timeRounds, unpaintTiles, type Row } from '../bench-util';

const container = mountEditor();
wireHooks({ render, renderInspector });
const rate = 44100;
const audio = new AudioBuffer({ length: rate * 10, sampleRate: rate, numberOfChannels: 2 });
const left = audio.getChannelData(0);
for (let i = 0; i < left.length; i++) left[i] = Math.sin(i / 30) * 0.7;
const sizes = [1, 10, 100, 1000];

const session = (clips: number, from: number) => clipSession(clips, from, audio);

/**
 * A render whose content is then laid out, as the frame after it would: the
 * next render starts from a timeline that is laid out, as it does in use,
 * instead of laying out its predecessor's content when it reads the view.
 */
const renderLaidOut = () => (render(), container.scrollLeft);

/** The render of the session, and as many bare boxes as it makes elements parsed and laid out, in the same rounds. */
async function measure(clips: number, from: number): Promise<{ ms: number; bareMs: number; elements: number; painted: number; tiles: number }> {
  state.tracks = session(clips, from);
  state.zoom = 80;
  state.selTrack = null;
  state.selected = null;
  container.scrollLeft = 0;
  render();
  const elements = container.getElementsByTagName('*').length;
  const bare = bareBoxesHtml(elements);
  const t = await timeRounds(
    {
      render: { before: renderLaidOut, run: render },
      bare: { before: () => (container.innerHTML = ''), run: () => ((container.innerHTML = bare), container.scrollLeft) },
    },
    7,
  );
  render();
  return { ms: t.render.bestMs, bareMs: t.bare.bestMs, elements, painted: paintedTiles(container).length, tiles: container.querySelectorAll('canvas.tile').length };
}

const lines = ['8 tracks of 10 s clips overlapping by 2 s, 80 px/s, the editor at 1450 × 900'];
const rows: Row[] = [];
const inView: number[] = [];
let pastViewMs = 0;
for (const clips of sizes) {
  const near = await measure(clips, 0);
  const away = await measure(clips, 60);
  inView.push(near.ms);
  pastViewMs = away.ms;
  lines.push(
    `${String(clips).padStart(5)} clips: in view ${fmt(near.ms, 2).padStart(7)} ms (${near.painted} of ${near.tiles} tiles painted)` +
      `  past the view ${fmt(away.ms, 2).padStart(7)} ms (none painted)` +
      `  ${near.elements.toLocaleString('en')} bare boxes ${fmt(near.bareMs, 2).padStart(7)} ms`,
  );
  rows.push({
    group: 'Render',
    figure: `render, ${clips.toLocaleString('en')} clip${clips === 1 ? '' : 's'} on 8 tracks, in view`,
    ours: near.ms,
    reference: near.bareMs,
    referenceName: `as many bare boxes (${near.elements.toLocaleString('en')}), parsed and laid out`,
    unit: 'ms',
    goal: clips === 1000 ? '≤ 1× and ≤ 50 ms' : '',
  });
}

/** Least-squares slope of log time against log size. */
function slope(xs: number[], ys: number[]): number {
  const lx = xs.map(Math.log);
  const ly = ys.map(Math.log);
  const mx = lx.reduce((a, b) => a + b) / lx.length;
  const my = ly.reduce((a, b) => a + b) / ly.length;
  let num = 0;
  let den = 0;
  for (let i = 0; i < lx.length; i++) {
    num += (lx[i] - mx) * (ly[i] - my);
    den += (lx[i] - mx) ** 2;
  }
  return num / den;
}
const upper = slope(sizes.slice(2), inView.slice(2));
lines.push(`growth exponent (log-log slope): 100 → 1,000 clips ${fmt(upper, 2)}, over all sizes ${fmt(slope(sizes, inView), 2)}`);
rows.push({
  group: 'Render',
  figure: 'render growth exponent, 100 → 1,000 clips',
  ours: upper,
  reference: null,
  referenceName: '',
  unit: '',
  goal: '≤ 1 (linear)',
});

// The render's steps one by one, with the 1,000 clips past the view: the
// markup text, its parsing into elements, the style and layout it forces,
// the side panels; beside them the floor of any markup with as many elements.
state.tracks = session(1000, 60);
const markup = () => {
  const w = laneWidth(timelineLength(), state.zoom, container.clientWidth - viewAllowancePx);
  return rulerHtml(w) + state.tracks.map((track, i) => trackRowHtml(track, i, state.tracks.length, w)).join('');
};
const html = markup();
render();
const elements = container.getElementsByTagName('*').length;
const bare = bareBoxesHtml(elements);
const steps = await timeRounds(
  {
    markup,
    parse: { before: () => (container.innerHTML = ''), run: () => (container.innerHTML = html) },
    layout: { before: () => (container.innerHTML = html), run: () => container.scrollLeft },
    inspector: renderInspector,
    bare: { before: () => (container.innerHTML = ''), run: () => ((container.innerHTML = bare), container.scrollLeft) },
  },
  7,
);
lines.push(
  `1,000 clips past the view (${elements.toLocaleString('en')} elements): render ${fmt(pastViewMs, 2)} ms; ` +
    `markup text ${fmt(steps.markup.bestMs, 2)} ms, parsing it ${fmt(steps.parse.bestMs, 2)} ms, ` +
    `the style and layout it leaves to the next frame ${fmt(steps.layout.bestMs, 2)} ms, the side panels ${fmt(steps.inspector.bestMs, 2)} ms; ` +
    `as many bare boxes parsed and laid out ${fmt(steps.bare.bestMs, 2)} ms`,
);
rows.push({
  group: 'Render',
  figure: 'render, 1,000 clips on 8 tracks, past the view (no painting)',
  ours: pastViewMs,
  reference: steps.bare.bestMs,
  referenceName: `as many bare boxes (${elements.toLocaleString('en')}), parsed and laid out`,
  unit: 'ms',
  goal: '',
});

// What dominates at 1,000 clips: the same render, its painting pass alone on
// fresh canvases, and the same pass repainting canvases that already hold pixels.
state.tracks = session(1000, 0);
container.scrollLeft = 0;
const split = await timeRounds(
  {
    render: { before: renderLaidOut, run: render },
    fresh: { before: () => (renderLaidOut(), unpaintTiles(container)), run: paintVisibleTiles },
    repaint: { before: () => paintedTiles(container).forEach((c) => (c.dataset.drawn = '0')), run: paintVisibleTiles },
  },
  7,
);
const share = (ms: number) => `${fmt((100 * ms) / split.render.bestMs, 0)} %`;
lines.push(
  `1,000 clips in view: render ${fmt(split.render.bestMs, 2)} ms, of which the painting pass on fresh canvases ` +
    `${fmt(split.fresh.bestMs, 2)} ms (${share(split.fresh.bestMs)}); the same pass onto canvases that already hold pixels ` +
    `${fmt(split.repaint.bestMs, 2)} ms, so the first draw onto each fresh canvas costs ${fmt(split.fresh.bestMs - split.repaint.bestMs, 2)} ms`,
);
finish(lines, rows);
