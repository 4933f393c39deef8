// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Clip, Track } from '../model/types';
import { resetState, state } from '../editor/state';
import { crossfadeHtml, emptyStateHtml, trackRowHtml } from './markup';

function makeClip(fields: Partial<Clip> = {}): Clip {
  return { id: 10, name: 'Take', buffer: null, start: 0, offset: 0, duration: 10, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false, ...fields };
}

function makeTrack(fields: Partial<Track> = {}): Track {
  return { id: 1, name: 'Audio 1', color: '#f3a44b', mute: false, solo: false, gain: 1, pan: 0, clips: [], ...fields };
}

function parse(html: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = html;
  return host;
}

const stripes = (html: string) =>
  [...parse(html).querySelectorAll<HTMLElement>('.xfade')].map((s) => [s.style.left, s.style.width, s.title]);

beforeEach(() => resetState());

describe('crossfadeHtml', () => {
  it('marks the shared stretch on both clips of an overlapping pair', () => {
    const a = makeClip({ id: 1, start: 0, duration: 10 });
    const b = makeClip({ id: 2, start: 8, duration: 4 });
    const track = makeTrack({ clips: [a, b] });
    expect(stripes(crossfadeHtml(track, a))).toEqual([['640px', '160px', 'Crossfade 2.00 s']]);
    expect(stripes(crossfadeHtml(track, b))).toEqual([['0px', '160px', 'Crossfade 2.00 s']]);
  });

  it.each([
    ['clips that only touch', 10],
    ['an overlap of a microsecond', 10 - 0.000001],
  ])('draws no stripe for %s', (_name, start) => {
    const a = makeClip({ id: 1, start: 0, duration: 10 });
    const b = makeClip({ id: 2, start, duration: 4 });
    expect(crossfadeHtml(makeTrack({ clips: [a, b] }), a)).toBe('');
  });

  it('draws one stripe per overlapping clip, in stored order, at the current zoom', () => {
    state.zoom = 10;
    const long = makeClip({ id: 1, start: 0, duration: 30 });
    const late = makeClip({ id: 2, start: 20, duration: 20 });
    const inside = makeClip({ id: 3, start: 5, duration: 1.234 });
    const track = makeTrack({ clips: [long, late, inside] });
    expect(stripes(crossfadeHtml(track, long))).toEqual([
      ['200px', '100px', 'Crossfade 10.00 s'],
      ['50px', '12.34px', 'Crossfade 1.23 s'],
    ]);
  });
});

describe('trackRowHtml', () => {
  function row(track: Track, index = 0, count = 1, lanePx = 2640): HTMLElement {
    return parse(trackRowHtml(track, index, count, lanePx)).firstElementChild as HTMLElement;
  }

  it('writes the header, the lane and the clips with their data attributes', () => {
    state.cursor = 2.5;
    const clip = makeClip({ id: 7, name: '<Kick & "Snare">', start: 1.5, duration: 2 });
    const el = row(makeTrack({ id: 3, name: 'Drums <1>', color: '#6bccd5', clips: [clip] }));

    expect(el.className).toBe('track');
    expect(el.dataset.track).toBe('3');
    const head = el.children[0] as HTMLElement;
    expect(head.className).toBe('trackhead');
    expect(head.dataset.track).toBe('3');
    expect(head.title).toBe('Click to select this track · drag up or down to reorder');
    expect([...head.children].map((c) => c.className)).toEqual(['trackid', 'trackctrl', 'hint']);
    expect(head.querySelector('.grip')?.getAttribute('aria-hidden')).toBe('true');
    expect(head.querySelector('.grip')?.textContent).toBe('⋮⋮');
    expect(head.querySelector<HTMLElement>('.dot')?.style.getPropertyValue('--color')).toBe('#6bccd5');
    const name = head.querySelector<HTMLElement>('.trackname');
    expect([name?.textContent, name?.title]).toEqual(['Drums <1>', 'Drums <1>']);
    expect(head.querySelector('.hint')?.textContent).toBe('1 clips · 100% level');

    const lane = el.children[1] as HTMLElement;
    expect(lane.className).toBe('wavearea');
    expect(lane.dataset.track).toBe('3');
    expect([lane.style.width, lane.style.height]).toEqual(['2640px', '124px']);
    expect(lane.children[0].className).toBe('playline');
    expect((lane.children[0] as HTMLElement).style.left).toBe('200px');

    const clipEl = lane.children[1] as HTMLElement;
    expect(clipEl.className).toBe('clip');
    expect([clipEl.dataset.clip, clipEl.dataset.track]).toEqual(['7', '3']);
    expect(clipEl.style.getPropertyValue('--color')).toBe('#6bccd5');
    expect([clipEl.style.left, clipEl.style.width]).toEqual(['120px', '160px']);
    expect([...clipEl.children].map((c) => c.className)).toEqual(['tile', 'cliplabel', 'handle l', 'handle r']);
    expect(clipEl.querySelector('.cliplabel')?.textContent).toBe('<Kick & "Snare">');
    const handles = [...clipEl.querySelectorAll<HTMLElement>('.handle')].map((h) => [h.dataset.side, h.title]);
    expect(handles).toEqual([
      ['left', 'Drag to trim the start'],
      ['right', 'Drag to trim the end'],
    ]);
    const tile = clipEl.querySelector<HTMLElement>('canvas.tile');
    expect({ ...tile?.dataset }).toEqual({ track: '3', clip: '7', x: '0', lx: '120', w: '160', px: '160' });
    expect(tile?.hasAttribute('width')).toBe(false);
  });

  it('puts tiles, stripes, label and handles in this order inside a clip', () => {
    const a = makeClip({ id: 1, start: 0, duration: 100 });
    const b = makeClip({ id: 2, start: 90, duration: 10 });
    const clipEl = row(makeTrack({ clips: [a, b] })).querySelector('.clip') as HTMLElement;
    expect([...clipEl.children].map((c) => c.className)).toEqual(['tile', 'tile', 'xfade', 'cliplabel', 'handle l', 'handle r']);
    expect([...clipEl.querySelectorAll<HTMLElement>('.tile')].map((t) => t.dataset.lx)).toEqual(['0', '4096']);
  });

  it.each([
    ['a lone track', 0, 1, [true, true]],
    ['the first of three', 0, 3, [true, false]],
    ['the middle of three', 1, 3, [false, false]],
    ['the last of three', 2, 3, [false, true]],
  ])('disables the move buttons of %s', (_name, index, count, [up, down]) => {
    const buttons = row(makeTrack(), index, count).querySelectorAll<HTMLButtonElement>('.trackctrl button');
    expect([buttons[3].disabled, buttons[4].disabled]).toEqual([up, down]);
    expect([...buttons].filter((b) => b.disabled)).toHaveLength(Number(up) + Number(down));
  });

  it('writes the six header buttons with their acts, labels, titles and classes', () => {
    const buttons = row(makeTrack({ id: 4, mute: true })).querySelectorAll<HTMLButtonElement>('.trackctrl button');
    expect([...buttons].map((b) => [b.dataset.act, b.dataset.id, b.textContent, b.title, b.className])).toEqual([
      ['mute', '4', 'M', 'Mute', 'gel round on'],
      ['solo', '4', 'S', 'Solo', 'gel round'],
      ['addclip', '4', '＋', 'Add audio to this track', 'gel round'],
      ['up', '4', '▲', 'Move track up', 'gel round'],
      ['down', '4', '▼', 'Move track down', 'gel round'],
      ['deltrack', '4', '×', 'Delete track', 'gel round danger'],
    ]);
    const solo = row(makeTrack({ solo: true })).querySelector<HTMLButtonElement>('[data-act="solo"]');
    expect(solo?.className).toBe('gel round on');
  });

  it.each([
    [0.504, 0, '0 clips · 50% level'],
    [1.5, 2, '2 clips · 150% level'],
    [0.005, 1, '1 clips · 1% level'],
    [0, 0, '0 clips · 0% level'],
  ])('hints gain %s with %s clips as %s', (gain, clips, text) => {
    const track = makeTrack({ gain, clips: Array.from({ length: clips }, (_, i) => makeClip({ id: 20 + i, start: i * 20 })) });
    expect(row(track).querySelector('.hint')?.textContent).toBe(text);
  });

  it('marks only the selected track and the selected clip', () => {
    state.selTrack = 1;
    state.selected = { tid: 99, cid: 11 };
    const track = makeTrack({ id: 1, clips: [makeClip({ id: 10 }), makeClip({ id: 11, start: 20 })] });
    const el = row(track);
    expect(el.classList.contains('tsel')).toBe(true);
    expect([...el.querySelectorAll('.clip')].map((c) => c.className)).toEqual(['clip', 'clip selected']);
    expect(row(makeTrack({ id: 2 })).classList.contains('tsel')).toBe(false);
  });
});

describe('emptyStateHtml', () => {
  it('offers the import button and the three promises', () => {
    const empty = parse(emptyStateHtml).firstElementChild as HTMLElement;
    expect(empty.className).toBe('empty');
    const drop = empty.querySelector('.drop') as HTMLElement;
    expect([...drop.children].map((c) => [c.tagName, c.className, c.textContent])).toEqual([
      ['DIV', 'drop-orb', '♫'],
      ['STRONG', '', 'Your studio starts here'],
      ['P', '', 'Import audio, drag files onto this area, or record your first track.'],
      ['BUTTON', 'gel primary', 'Import Audio Files'],
    ]);
    expect(drop.querySelector('button')?.id).toBe('emptyImport');
    expect(empty.lastChild?.textContent).toBe('Multitrack timeline • Non-destructive editing • Local processing');
  });
});
