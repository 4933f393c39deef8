// Gapless level changes on a running graph, and the log of the last changes
// that the automation report shows.
import { state } from '../editor/state';
import type { ParamLogEntry } from './types';

/** Time constant of a smoothed change, seconds. */
export const paramSmoothing = 0.03;
/** The parameter log keeps this many entries, oldest dropped first. */
export const paramLogLimit = 50;

/**
 * Moves a parameter towards a value from now on, without a click, and logs it.
 * A missing parameter (nothing is playing, or the node was not scheduled) or a
 * missing context does nothing, so the record alone keeps the value.
 */
export function smoothParam(
  param: AudioParam | null | undefined,
  value: number,
  label: string,
  ctx: BaseAudioContext | null = state.ctx,
): void {
  if (param) smoothParams([param], value, label, ctx);
}

/** Moves parameters that act as one (one per channel) along the same curve from the same moment; one log entry. */
export function smoothParams(
  params: readonly AudioParam[],
  value: number,
  label: string,
  ctx: BaseAudioContext | null = state.ctx,
): void {
  if (params.length === 0 || !ctx) return;
  const now = ctx.currentTime;
  for (const param of params) {
    param.cancelScheduledValues(now);
    param.setTargetAtTime(value, now, paramSmoothing);
  }
  logParam({ at: Math.round(now * 1000) / 1000, label, value, playing: state.playing });
}

function logParam(entry: ParamLogEntry): void {
  state.paramLog.push(entry);
  if (state.paramLog.length > paramLogLimit) state.paramLog.shift();
}
