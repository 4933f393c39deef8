// `render` rebuilds the whole timeline after every change. Measured for 1,
// 10, 100 and 1,000 clips spread over 8 tracks, with the growth exponent
// between sizes. Each size is timed twice: with the clips in view (the
// painting pass fills fresh tile canvases) and with the same clips moved far
// past the view (no tile is painted), which separates markup from painting.
import { state } from '../../web/src/editor/state';
import type { Clip, Track } from '../../web/src/model/types';
import { render } from '../../web/src/timeline/render';
import { finish, fmt, time } from '../bench-util';

document.body.innerHTML = '<div id="tracks" style="width:1400px;height:800px;overflow:auto;position:relative"></div>';
const container = document.getElementById('tracks')!;
const rate = 44100;
const audio = new AudioBuffer({ length: rate * 10, sampleRate: rate, numberOfChannels: 2 });
const left = audio.getChannelData(0);
for (let i = 0; i < left.length; i++) left[i] = Math.sin(i / 30) * 0.7;

function session(clips: number, from: number): Track[] {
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

function measure(clips: number, from: number): { ms: number; painted: number; tiles: number } {
  state.tracks = session(clips, from);
  state.zoom = 80;
  const ms = time(() => render(), 7).medianMs;
  const canvases = [...container.querySelectorAll<HTMLCanvasElement>('canvas.tile')];
  return { ms, painted: canvases.filter((c) => c.dataset.drawn === '1').length, tiles: canvases.length };
}

const lines = ['8 tracks of 10 s clips overlapping by 2 s, 80 px/s, a 1400 px view'];
let previous: { clips: number; inView: number; away: number } | null = null;
for (const clips of [1, 10, 100, 1000]) {
  const inView = measure(clips, 0);
  const away = measure(clips, 60);
  const growth = (now: number, before: number) => fmt(Math.log(now / before) / Math.log(clips / previous!.clips), 2);
  const exponents = previous ? `  growth exponent ${growth(inView.ms, previous.inView)} / ${growth(away.ms, previous.away)}` : '';
  lines.push(
    `${String(clips).padStart(5)} clips: in view ${fmt(inView.ms, 2).padStart(7)} ms (${inView.painted} of ${inView.tiles} tiles painted)` +
      `  past the view ${fmt(away.ms, 2).padStart(7)} ms (none painted)${exponents}`,
  );
  previous = { clips, inView: inView.ms, away: away.ms };
}
finish(lines);
