// Numbers shared by the script and the style sheet. The style sheet's copies
// are checked against these by a unit test, so change both together.

/** Width of the track-header column and of the ruler head, CSS px. */
export const headerColumnPx = 210;
/** Taken off the timeline's inner width to get the visible lane width, CSS px. */
export const viewAllowancePx = 215;
/** Height of every wave lane, CSS px. */
export const laneHeightPx = 124;
/** Height of a clip block, CSS px; its inner height is the waveform tiles' height. */
export const clipHeightPx = 92;
/** Width of a clip block's border, CSS px. */
export const clipBorderPx = 1;
/** Gap between a lane's top and its clips, CSS px. */
export const clipTopPx = 16;
/** Height of the time ruler, CSS px. */
export const rulerHeightPx = 26;
/** Header column in the narrowest layout (drawn only; the script keeps 210/215). */
export const narrowHeaderColumnPx = 150;

/** Zoom bounds and default, px per second. */
export const minZoom = 0.02;
export const maxZoom = 240;
export const defaultZoom = 80;
/** The zoom slider runs from 0 to this position. */
export const zoomSteps = 1000;
/** One zoom-in step multiplies the zoom by this. */
export const zoomStepFactor = 1.5;

/** Ruler label steps in seconds; the first at least 70 px wide wins. */
export const labelSteps = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400] as const;
/** Smallest spacing of ruler labels, CSS px. */
export const labelSpacingPx = 70;
