// `render`, the one rebuild of the timeline from the editor state after every
// change, with the shell fields around it and the clicks it handles: header
// buttons, the lane click and the ruler click. It reads the state and never
// changes records. The timeline's clicks and presses are handled by two
// listeners on the container, which outlives every render: each finds the
// element that a listener of its own would have had, so a rebuild binds
// nothing and a thousand clips cost no listeners.
import { clipBorderPx, clipHeightPx, headerColumnPx, viewAllowancePx } from '../constants';
import { pushUndo } from '../editor/history';
import { hooks } from '../editor/hooks';
import { timelineLength } from '../editor/session';
import { state } from '../editor/state';
import { byId } from '../editor/status';
import { formatTime } from '../editor/text';
import { deleteTrack, moveTrackDown, moveTrackUp } from '../editor/tracks';
import { chooseFiles } from '../io/import';
import { findTrack } from '../model/lookup';
import { keptScrollLeft, laneWidth } from './lane';
import { emptyStateHtml, isHeaderAct, trackRowHtml, type HeaderAct } from './markup';
import { paintTiles, releaseTiles } from './paint';
import { rulerHtml } from './ruler';
import { formatZoom, zoomToSlider } from './zoom';

export function render(): void {
  const container = byId('tracks');
  // Everything the rebuild needs from layout is read before anything is
  // written, while the last frame's layout still holds: after the writes,
  // a read would lay the new content out here, and the next frame again.
  const view = container && state.tracks.length > 0 ? viewOf(container) : null;
  updateShellFields();
  if (container) {
    releaseTiles(container);
    if (!view) {
      container.innerHTML = emptyStateHtml;
      // Like the Import Audio button: the next import goes to new tracks.
      byId('emptyImport')?.addEventListener('click', () => chooseFiles());
    } else {
      const w = laneWidth(timelineLength(), state.zoom, view.clientWidthPx - viewAllowancePx);
      const count = state.tracks.length;
      container.innerHTML = rulerHtml(w) + state.tracks.map((track, i) => trackRowHtml(track, i, count, w)).join('');
      // The container keeps both scroll offsets across its new content and
      // limits them to it at the next layout; writing them back would only
      // force that layout now.
      const scrollLeftPx = keptScrollLeft(view.scrollLeftPx, view.headerPx, w, view.clientWidthPx);
      paintTiles(container, scrollLeftPx, view.clientWidthPx, view.tileHeightPx);
    }
    bindTimeline(container);
  }
  hooks.renderInspector();
}

interface View {
  scrollLeftPx: number;
  clientWidthPx: number;
  /** The header column as drawn: narrower than the script's in the narrowest layout. */
  headerPx: number;
  /** A tile's laid-out height: a clip's inside, or 0 while the timeline has no layout. */
  tileHeightPx: number;
}

function viewOf(container: HTMLElement): View {
  const { scrollLeft, clientWidth } = container;
  const head = container.querySelector<HTMLElement>('.ruler-head');
  return {
    scrollLeftPx: scrollLeft,
    clientWidthPx: clientWidth,
    headerPx: head?.offsetWidth || headerColumnPx,
    tileHeightPx: clientWidth > 0 ? clipHeightPx - 2 * clipBorderPx : 0,
  };
}

// A field is written only when its text changes: writing the same text
// still replaces its text node, and the engine lays the field out and
// repaints it, with what overlaps it, in the next frame.
function updateShellFields(): void {
  const set = (id: string, text: string) => {
    const el = byId(id);
    if (el && el.textContent !== text) el.textContent = text;
  };
  set('time', formatTime(state.cursor));
  set('session', state.sessionName);
  set('zoomText', formatZoom(state.zoom));
  set('trackCount', `${state.tracks.length} tracks`);
  const slider = byId<HTMLInputElement>('zoom');
  const position = String(zoomToSlider(state.zoom));
  if (slider && slider.value !== position) slider.value = position;
}

const boundContainers = new WeakSet<HTMLElement>();

function bindTimeline(container: HTMLElement): void {
  if (boundContainers.has(container)) return;
  boundContainers.add(container);
  container.addEventListener('click', (event) => onTimelineClick(event, container));
  container.addEventListener('pointerdown', (event) => onTimelinePointerDown(event as PointerEvent, container));
}

/** The nearest element around the event's target that matches, inside the container. */
function around(event: Event, selector: string, container: HTMLElement): HTMLElement | null {
  const found = event.target instanceof Element ? event.target.closest<HTMLElement>(selector) : null;
  return found && found !== container && container.contains(found) ? found : null;
}

// A header button, a wave lane and the ruler lane never hold one another, so
// at most one of them is around a click's target.
function onTimelineClick(event: MouseEvent, container: HTMLElement): void {
  const button = around(event, '[data-act]', container);
  if (button) return onHeaderButton(button);
  const lane = around(event, '.wavearea', container);
  if (lane) return onLaneClick(event, lane);
  const ruler = around(event, '#rulerLane', container);
  if (ruler) onRulerClick(event, ruler);
}

// Clips lie in the lanes and headers beside them, so a press reaches one at most.
function onTimelinePointerDown(event: PointerEvent, container: HTMLElement): void {
  const clip = around(event, '.clip', container);
  if (clip) return hooks.beginClipDrag(event, clip);
  const head = around(event, '.trackhead', container);
  if (head) hooks.beginTrackDrag(event, head);
}

function onHeaderButton(button: HTMLElement): void {
  const act = button.dataset.act;
  if (!isHeaderAct(act)) return;
  runHeaderAct(act, Number(button.dataset.id));
}

function runHeaderAct(act: HeaderAct, id: number): void {
  switch (act) {
    case 'mute':
    case 'solo': {
      const track = findTrack(state.tracks, id);
      if (!track) return;
      pushUndo();
      track[act] = !track[act];
      hooks.applyTrackLevels();
      render();
      return;
    }
    case 'addclip':
      chooseFiles(id);
      return;
    case 'up':
      moveTrackUp(id);
      return;
    case 'down':
      moveTrackDown(id);
      return;
    case 'deltrack':
      void deleteTrack(id);
      return;
    default: {
      const unknownAct: never = act;
      throw new Error(`Unknown header button ${String(unknownAct)}`);
    }
  }
}

/** Playhead time under the pointer in a lane whose on-screen edge already follows the scroll. */
function timeAt(event: MouseEvent, lane: HTMLElement): number {
  return Math.max(0, (event.clientX - lane.getBoundingClientRect().left) / state.zoom);
}

/** Moves the playhead; while playing, playback goes on from there. */
function seek(t: number): void {
  state.cursor = t;
  if (state.playing && state.ctx) {
    state.timeOrigin = state.ctx.currentTime - t;
    hooks.rescheduleLive();
  }
}

function onLaneClick(event: MouseEvent, lane: HTMLElement): void {
  // Clicks on clips are pointer editing's; the click that ends a clip drag arrives while its state still exists.
  if (event.target instanceof Element && event.target.closest('.clip')) return;
  if (state.clipDrag?.moved) return;
  seek(timeAt(event, lane));
  state.selTrack = Number(lane.dataset.track);
  render();
}

function onRulerClick(event: MouseEvent, ruler: HTMLElement): void {
  seek(timeAt(event, ruler));
  render();
}
