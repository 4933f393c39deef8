// The timeline's markup contract: track rows, header buttons, clips with
// their tiles and crossfade stripes, and the empty state. Tile painting,
// pointer editing, the moving play lines and the style sheet all rely on
// these classes and data attributes. Names pass through escapeHtml; ids,
// colours and numbers are written as they are, positions unrounded.
import type { Clip, Track } from '../model/types';
import { laneHeightPx } from '../constants';
import { state } from '../editor/state';
import { escapeHtml } from '../editor/text';
import { pixelRatio } from './paint';
import { tileCanvasesHtml } from './tiles';

/** Overlaps of a microsecond or less count as none. */
const overlapEpsilon = 0.000001;

export const headerActs = ['mute', 'solo', 'addclip', 'up', 'down', 'deltrack'] as const;
export type HeaderAct = (typeof headerActs)[number];

export function isHeaderAct(value: unknown): value is HeaderAct {
  return (headerActs as readonly unknown[]).includes(value);
}

interface HeaderButton {
  act: HeaderAct;
  label: string;
  title: string;
  danger?: boolean;
}

const headerButtons: readonly HeaderButton[] = [
  { act: 'mute', label: 'M', title: 'Mute' },
  { act: 'solo', label: 'S', title: 'Solo' },
  { act: 'addclip', label: '＋', title: 'Add audio to this track' },
  { act: 'up', label: '▲', title: 'Move track up' },
  { act: 'down', label: '▼', title: 'Move track down' },
  { act: 'deltrack', label: '×', title: 'Delete track', danger: true },
];

/** Whether the button shows its `on` state, and whether it is disabled, for a track at index of count. */
function buttonState(act: HeaderAct, track: Track, index: number, count: number): { on: boolean; disabled: boolean } {
  switch (act) {
    case 'mute':
      return { on: track.mute, disabled: false };
    case 'solo':
      return { on: track.solo, disabled: false };
    case 'up':
      return { on: false, disabled: index === 0 };
    case 'down':
      return { on: false, disabled: index === count - 1 };
    case 'addclip':
    case 'deltrack':
      return { on: false, disabled: false };
    default: {
      const unknownAct: never = act;
      throw new Error(`Unknown header button ${String(unknownAct)}`);
    }
  }
}

function headerButtonsHtml(track: Track, index: number, count: number): string {
  return headerButtons
    .map(({ act, label, title, danger }) => {
      const { on, disabled } = buttonState(act, track, index, count);
      const classes = ['gel', 'round', ...(danger ? ['danger'] : []), ...(on ? ['on'] : [])].join(' ');
      return (
        `<button class="${classes}" data-act="${act}" data-id="${track.id}" title="${title}"` +
        `${disabled ? ' disabled' : ''}>${label}</button>`
      );
    })
    .join('');
}

/** One stripe per other clip of the track that overlaps this one, over the shared stretch. */
export function crossfadeHtml(track: Track, clip: Clip, zoom = state.zoom): string {
  let html = '';
  for (const other of track.clips) {
    if (other === clip) continue;
    const a = Math.max(clip.start, other.start);
    const b = Math.min(clip.start + clip.duration, other.start + other.duration);
    if (b - a <= overlapEpsilon) continue;
    html +=
      `<span class="xfade" style="left:${(a - clip.start) * zoom}px;width:${(b - a) * zoom}px" ` +
      `title="Crossfade ${(b - a).toFixed(2)} s"></span>`;
  }
  return html;
}

function clipHtml(track: Track, clip: Clip, zoom: number, selectedCid: number | null): string {
  const selected = clip.id === selectedCid ? ' selected' : '';
  return (
    `<div class="clip${selected}" data-clip="${clip.id}" data-track="${track.id}" ` +
    `style="--color:${track.color};left:${clip.start * zoom}px;width:${clip.duration * zoom}px">` +
    tileCanvasesHtml(track, clip, zoom, pixelRatio()) +
    crossfadeHtml(track, clip, zoom) +
    `<span class="cliplabel">${escapeHtml(clip.name)}</span>` +
    '<span class="handle l" data-side="left" title="Drag to trim the start"></span>' +
    '<span class="handle r" data-side="right" title="Drag to trim the end"></span>' +
    '</div>'
  );
}

/** One track row: the header, then the wave lane with its play line and clips in stored order. */
export function trackRowHtml(track: Track, index: number, count: number, lanePx: number): string {
  const { zoom, cursor, selected, selTrack } = state;
  const name = escapeHtml(track.name);
  const selectedCid = selected ? selected.cid : null;
  return (
    `<div class="track${track.id === selTrack ? ' tsel' : ''}" data-track="${track.id}">` +
    `<div class="trackhead" data-track="${track.id}" title="Click to select this track · drag up or down to reorder">` +
    '<div class="trackid">' +
    '<span class="grip" aria-hidden="true">⋮⋮</span>' +
    `<span class="dot" style="--color:${track.color}"></span>` +
    `<span class="trackname" title="${name}">${name}</span>` +
    '</div>' +
    `<div class="trackctrl">${headerButtonsHtml(track, index, count)}</div>` +
    `<div class="hint">${track.clips.length} clips · ${Math.round(track.gain * 100)}% level</div>` +
    '</div>' +
    `<div class="wavearea" data-track="${track.id}" style="width:${lanePx}px;height:${laneHeightPx}px">` +
    `<div class="playline" style="left:${cursor * zoom}px"></div>` +
    track.clips.map((clip) => clipHtml(track, clip, zoom, selectedCid)).join('') +
    '</div>' +
    '</div>'
  );
}

/** What the timeline shows before the first track. */
export const emptyStateHtml =
  '<div class="empty">' +
  '<div class="drop">' +
  '<div class="drop-orb">♫</div>' +
  '<strong>Your studio starts here</strong>' +
  '<p>Import audio, drag files onto this area, or record your first track.</p>' +
  '<button class="gel primary" id="emptyImport">Import Audio Files</button>' +
  '</div>' +
  'Multitrack timeline • Non-destructive editing • Local processing' +
  '</div>';
