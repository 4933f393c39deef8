// The zoom controls around `render`: zoom steps, zoom to fit and the zoom
// slider. Each keeps the scroll offset in pixels through `render`, except
// zoom to fit, which scrolls to the start.
import { viewAllowancePx } from '../constants';
import { timelineLength } from '../editor/session';
import { state } from '../editor/state';
import { byId, setStatus } from '../editor/status';
import { formatTime } from '../editor/text';
import { render } from './render';
import { clampZoom, fitZoom, formatZoom, sliderToZoom } from './zoom';

/** Zoom to fit never assumes a visible lane width below this, px. */
const smallestFitWidthPx = 100;
/** Inner width assumed when the timeline container is missing, px. */
const fallbackContainerWidthPx = 900;

/** The visible lane width that zoom to fit spreads the timeline over. */
export function timelineViewWidth(): number {
  const inner = byId('tracks')?.clientWidth ?? fallbackContainerWidthPx;
  return Math.max(smallestFitWidthPx, inner - viewAllowancePx);
}

export function zoomToFit(): void {
  if (state.tracks.length === 0) {
    setStatus('Import audio first, then Zoom to Fit shows the whole file');
    return;
  }
  const length = timelineLength();
  state.zoom = fitZoom(length, timelineViewWidth());
  render();
  const container = byId('tracks');
  if (container) container.scrollLeft = 0;
  setStatus(`Zoom to Fit · whole session (${formatTime(length)}) in view · ${formatZoom(state.zoom)}`);
}

export function zoomBy(factor: number): void {
  state.zoom = clampZoom(state.zoom * factor);
  render();
}

/** The zoom slider's input: its position becomes the zoom. */
export function zoomFromSlider(position: string | number): void {
  state.zoom = sliderToZoom(position);
  render();
}
