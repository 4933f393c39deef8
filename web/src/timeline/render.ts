// `render`, the one rebuild of the timeline from the editor state after every
// change, with the shell fields around it and the clicks it binds: header
// buttons, the lane click and the ruler click. It reads the state and never
// changes records; handlers it binds live until the next render.
import { viewAllowancePx } from '../constants';
import { pushUndo } from '../editor/history';
import { hooks } from '../editor/hooks';
import { timelineLength } from '../editor/session';
import { state } from '../editor/state';
import { byId } from '../editor/status';
import { formatTime } from '../editor/text';
import { deleteTrack, moveTrackBy } from '../editor/tracks';
import { chooseFiles } from '../io/import';
import { findTrack } from '../model/lookup';
import { laneWidth } from './lane';
import { emptyStateHtml, isHeaderAct, trackRowHtml, type HeaderAct } from './markup';
import { paintVisibleTiles } from './paint';
import { rulerHtml } from './ruler';
import { formatZoom, zoomToSlider } from './zoom';

export function render(): void {
  const container = byId('tracks');
  updateShellFields();
  if (container) {
    if (state.tracks.length === 0) {
      container.innerHTML = emptyStateHtml;
      // Like the Import Audio button: the next import goes to new tracks.
      byId('emptyImport')?.addEventListener('click', () => chooseFiles());
    } else {
      const { scrollLeft, scrollTop } = container;
      const w = laneWidth(timelineLength(), state.zoom, container.clientWidth - viewAllowancePx);
      const count = state.tracks.length;
      container.innerHTML = rulerHtml(w) + state.tracks.map((track, i) => trackRowHtml(track, i, count, w)).join('');
      container.scrollLeft = scrollLeft;
      container.scrollTop = scrollTop;
      paintVisibleTiles();
      byId('rulerLane')?.addEventListener('click', onRulerClick);
    }
    bindTimeline(container);
  }
  hooks.renderInspector();
}

function updateShellFields(): void {
  const set = (id: string, text: string) => {
    const el = byId(id);
    if (el) el.textContent = text;
  };
  set('time', formatTime(state.cursor));
  set('session', state.sessionName);
  set('zoomText', formatZoom(state.zoom));
  set('trackCount', `${state.tracks.length} tracks`);
  const slider = byId<HTMLInputElement>('zoom');
  if (slider) slider.value = String(zoomToSlider(state.zoom));
}

function bindTimeline(container: HTMLElement): void {
  for (const button of container.querySelectorAll<HTMLElement>('[data-act]')) {
    button.addEventListener('click', () => onHeaderButton(button));
  }
  for (const clip of container.querySelectorAll<HTMLElement>('.clip')) {
    clip.addEventListener('pointerdown', (event) => hooks.beginClipDrag(event, clip));
  }
  for (const head of container.querySelectorAll<HTMLElement>('.trackhead')) {
    head.addEventListener('pointerdown', (event) => hooks.beginTrackDrag(event, head));
  }
  for (const lane of container.querySelectorAll<HTMLElement>('.wavearea')) {
    lane.addEventListener('click', (event) => onLaneClick(event, lane));
  }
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
      moveTrackBy(id, -1);
      return;
    case 'down':
      moveTrackBy(id, 1);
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

function onRulerClick(event: MouseEvent): void {
  seek(timeAt(event, event.currentTarget as HTMLElement));
  render();
}
