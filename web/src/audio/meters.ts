// The left and right peak meters: a -48..0 dBFS scale drawn as fill widths.
import { byId } from '../editor/status';

/** The meter scale's floor, dBFS. */
export const meterFloorDb = -48;
/** Peaks below this count as this (-100 dBFS), so silence has a finite level. */
const smallestPeak = 0.00001;

/** A peak's fill width in percent, unrounded, held to 0..100. */
export function meterWidth(peak: number): number {
  const db = 20 * Math.log10(Math.max(peak, smallestPeak));
  return Math.min(100, Math.max(0, ((db - meterFloorDb) / -meterFloorDb) * 100));
}

/** The largest absolute sample of the analyser's latest block, read through `buffer`. */
export function peakLevel(analyser: AnalyserNode, buffer: Float32Array<ArrayBuffer>): number {
  analyser.getFloatTimeDomainData(buffer);
  let peak = 0;
  for (const sample of buffer) peak = Math.max(peak, Math.abs(sample));
  return peak;
}

export function setMeters(leftPeak: number, rightPeak: number): void {
  for (const [id, peak] of [['meterL', leftPeak], ['meterR', rightPeak]] as const) {
    const fill = byId(id);
    if (fill) fill.style.width = `${meterWidth(peak)}%`;
  }
}
