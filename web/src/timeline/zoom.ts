// The timeline's horizontal scale: zoom in px per second, its bounds, the
// logarithmic slider mapping, zoom to fit and the zoom label. Pure maths.
import { defaultZoom, maxZoom, minZoom, zoomSteps } from '../constants';

/** Zoom to fit leaves this much of the visible lane width free, px. */
export const fitMarginPx = 24;

/** The zoom range, 240 ÷ 0.02 = 12000: the slider's full travel multiplies the zoom by it. */
const zoomRange = maxZoom / minZoom;

/** A usable zoom: anything that is not a finite number (text included) becomes the default. */
export function clampZoom(value: unknown): number {
  const z = typeof value === 'number' && Number.isFinite(value) ? value : defaultZoom;
  return Math.min(maxZoom, Math.max(minZoom, z));
}

/** Slider position 0…1000 for a zoom; 80 px/s is 883. */
export function zoomToSlider(zoom: unknown): number {
  return Math.round((Math.log(clampZoom(zoom) / minZoom) / Math.log(zoomRange)) * zoomSteps);
}

/** Zoom for a slider position (number or the input's text); not a number gives the default. */
export function sliderToZoom(position: unknown): number {
  const p = Number(position);
  if (Number.isNaN(p)) return defaultZoom;
  const t = Math.min(zoomSteps, Math.max(0, p)) / zoomSteps;
  return clampZoom(minZoom * zoomRange ** t);
}

/** Zoom that spreads a duration over a visible lane width less the fit margin. */
export function fitZoom(duration: number, widthPx: number): number {
  if (!(duration > 0 && widthPx > 0)) return defaultZoom;
  return clampZoom(Math.max(1, widthPx - fitMarginPx) / duration);
}

/** "80 px/s", "5.5 px/s", "0.50 px/s": fewer decimals as the zoom grows. */
export function formatZoom(zoom: number): string {
  if (zoom >= 10) return `${Math.round(zoom)} px/s`;
  if (zoom >= 1) return `${roundTo(zoom, 1)} px/s`;
  return `${roundTo(zoom, 2)} px/s`;
}

/** Fixed decimals with halves rounded upward (toFixed alone rounds 9.95 down on its binary value). */
function roundTo(value: number, decimals: number): string {
  const f = 10 ** decimals;
  return (Math.round(value * f) / f).toFixed(decimals);
}
