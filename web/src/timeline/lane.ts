// Lane geometry: how wide the ruler and wave lanes are, and where the ruler's
// labels stand. Pure maths; positions are lane coordinates (time × zoom).

/** The lanes fill the view when the timeline plus this fits into it, px. */
export const fitSlackPx = 16;
/** Empty lane after the timeline's end when it does not fit into the view, px. */
export const runOutPx = 240;

/** Width shared by the ruler lane and every wave lane, whole px. */
export function laneWidth(length: number, zoom: number, visiblePx = 0): number {
  const content = Math.ceil(length * zoom);
  const view = Math.floor(visiblePx);
  if (content + fitSlackPx <= view) return view;
  return Math.max(content + runOutPx, view);
}

/**
 * Where the container's horizontal scroll ends up once rows of a header
 * column and a lane replace its content: the offset it had, limited to the
 * new content, as the engine limits it at the next layout.
 */
export function keptScrollLeft(scrollLeftPx: number, headerPx: number, lanePx: number, clientWidthPx: number): number {
  return Math.max(0, Math.min(scrollLeftPx, headerPx + lanePx - clientWidthPx));
}

export interface RulerTick {
  /** Seconds. */
  t: number;
  leftPx: number;
  text: string;
}

/** Labels at every multiple of the step whose position lies inside the lane. */
export function rulerTicks(lanePx: number, zoom: number, step: number): RulerTick[] {
  const ticks: RulerTick[] = [];
  for (let k = 0; k * step * zoom < lanePx; k++) {
    const t = k * step;
    ticks.push({ t, leftPx: t * zoom, text: rulerLabel(t) });
  }
  return ticks;
}

/** "m:ss"; minutes keep counting past the hour. */
export function rulerLabel(t: number): string {
  const whole = Math.floor(t);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}
