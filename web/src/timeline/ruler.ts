// The time ruler's markup. Its label step comes from the same rule as the
// snapping grid, so the grid divides every labelled interval into five.
import { labelStep } from '../model/snap';
import { state } from '../editor/state';
import { rulerTicks } from './lane';

export function rulerHtml(lanePx: number, zoom = state.zoom, cursor = state.cursor): string {
  const ticks = rulerTicks(lanePx, zoom, labelStep(zoom))
    .map(({ leftPx, text }) => `<span class="tick" style="left:${leftPx}px">${text}</span>`)
    .join('');
  return (
    '<div class="ruler">' +
    '<div class="ruler-head">TIME</div>' +
    `<div class="ruler-lane" id="rulerLane" style="width:${lanePx}px">` +
    ticks +
    `<div class="playline ruler-play" style="left:${cursor * zoom}px"></div>` +
    '</div>' +
    '</div>'
  );
}
