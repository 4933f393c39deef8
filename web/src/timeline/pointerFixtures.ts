// Test set-up for the pointer gestures: a small timeline drawn from the state
// (rows, headers with a button, lanes, clips with their handles) on a fixed
// geometry, a hit test for it, and a pointer that presses, moves and lets go.
// Needs the happy-dom environment. happy-dom has no layout and no pointer
// capture: boxes are stubbed, and events go to the pressed element as they
// would under capture.
import { wireHooks } from '../editor/hooks';
import { state } from '../editor/state';
import { headerColumnPx, laneHeightPx, rulerHeightPx } from '../constants';
import { beginClipDrag } from './clipDrag';
import { beginTrackDrag } from './trackDrag';

/** Viewport top of row `index`. */
export function rowTop(index: number): number {
  return rulerHeightPx + index * laneHeightPx;
}

/** A viewport x inside the lanes at timeline time t, seconds. */
export function laneX(t: number): number {
  return headerColumnPx + t * state.zoom;
}

function stubBox(el: Element, top: number, height: number): void {
  el.getBoundingClientRect = () => ({ top, height, bottom: top + height, left: 0, right: 0, width: 0, x: 0, y: top }) as DOMRect;
}

/** Rebuilds `#tracks` from the state, as the timeline's render does, with the press handlers bound. */
export function renderTimeline(): void {
  const container = document.getElementById('tracks')!;
  container.innerHTML =
    '<div class="ruler"><div class="ruler-lane" id="rulerLane"></div></div>' +
    state.tracks
      .map(
        (track) =>
          `<div class="track" data-track="${track.id}">` +
          `<div class="trackhead" data-track="${track.id}"><span class="trackname">${track.name}</span>` +
          `<button data-act="mute">M</button></div>` +
          `<div class="wavearea" data-track="${track.id}">` +
          track.clips
            .map(
              (clip) =>
                `<div class="clip" data-clip="${clip.id}" data-track="${track.id}" ` +
                `style="left: ${clip.start * state.zoom}px; width: ${clip.duration * state.zoom}px">` +
                `<span class="cliplabel">${clip.name}</span>` +
                '<span class="handle l" data-side="left"></span><span class="handle r" data-side="right"></span></div>',
            )
            .join('') +
          '</div></div>',
      )
      .join('');
  container.querySelectorAll<HTMLElement>('.track').forEach((row, i) => {
    stubBox(row, rowTop(i), laneHeightPx);
    row.querySelectorAll('.trackhead, .wavearea').forEach((el) => stubBox(el, rowTop(i), laneHeightPx));
  });
  container.querySelectorAll<HTMLElement>('.clip').forEach((el) => {
    el.addEventListener('pointerdown', (event) => beginClipDrag(event, el));
  });
  container.querySelectorAll<HTMLElement>('.trackhead').forEach((el) => {
    el.addEventListener('pointerdown', (event) => beginTrackDrag(event, el));
  });
}

/** What lies under a viewport point: the ruler, a header, a lane, or nothing below the rows. */
function hit(x: number, y: number): Element | null {
  if (y < rulerHeightPx) return document.getElementById('rulerLane');
  const row = document.querySelectorAll('#tracks .track')[Math.floor((y - rulerHeightPx) / laneHeightPx)];
  return row?.querySelector(x < headerColumnPx ? '.trackhead' : '.wavearea') ?? null;
}

/**
 * A timeline container in the page, the hit test, and a render hook that
 * rebuilds the timeline after recording the call under "render".
 */
export function mountTimeline(calls: string[]): void {
  document.body.insertAdjacentHTML('beforeend', '<div id="tracks"></div>');
  document.elementFromPoint = hit;
  wireHooks({
    render: () => {
      calls.push('render');
      renderTimeline();
    },
  });
  renderTimeline();
}

export function clipEl(cid: number): HTMLElement {
  return document.querySelector<HTMLElement>(`#tracks .clip[data-clip="${cid}"]`)!;
}

export function headerEl(tid: number): HTMLElement {
  return document.querySelector<HTMLElement>(`#tracks .trackhead[data-track="${tid}"]`)!;
}

export function laneEl(tid: number): HTMLElement {
  return document.querySelector<HTMLElement>(`#tracks .wavearea[data-track="${tid}"]`)!;
}

export interface Pointer {
  /** Moves to the press point plus (dx, dy), CSS px. */
  move(dx: number, dy: number, init?: PointerEventInit): void;
  up(): void;
  cancel(): void;
}

/**
 * Presses `target` at (x, y). The later events go to the element whose press
 * handler took the press (the clip or the header), as under pointer capture.
 */
export function press(target: Element, x: number, y: number, init: PointerEventInit = {}): Pointer {
  const holder = target.closest('.clip, .trackhead')!;
  const fire = (el: Element, type: string, px: number, py: number, more: PointerEventInit = {}) =>
    el.dispatchEvent(
      new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, button: 0, clientX: px, clientY: py, ...more }),
    );
  fire(target, 'pointerdown', x, y, init);
  let at = { x, y };
  return {
    move(dx, dy, more) {
      at = { x: x + dx, y: y + dy };
      fire(holder, 'pointermove', at.x, at.y, more);
    },
    up: () => fire(holder, 'pointerup', at.x, at.y),
    cancel: () => fire(holder, 'pointercancel', at.x, at.y),
  };
}
