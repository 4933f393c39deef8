// The host's events that the editor handles: the menu's zoom items and its
// named commands. The zoom events act even while a sheet is open; a command
// is dropped then, as the keys are.
import { zoomStepFactor } from '../constants';
import { zoomBy, zoomToFit } from '../timeline/view';
import type { HostEvent } from './bridge';
import { command, sheetIsOpen } from './commands';

export interface HostEventHandler {
  event: string;
  action(event: HostEvent): void;
}

/** `qrvl://cmd`: the payload, as text, names the command; an unknown name does nothing. */
export function onHostCommand(event: HostEvent): void {
  if (sheetIsOpen()) return;
  void command(String(event?.payload));
}

/** In the order they are listened for. */
export const hostEventHandlers: readonly HostEventHandler[] = [
  { event: 'qrvl://zoom-fit', action: () => zoomToFit() },
  { event: 'qrvl://zoom-in', action: () => zoomBy(zoomStepFactor) },
  { event: 'qrvl://zoom-out', action: () => zoomBy(1 / zoomStepFactor) },
  { event: 'qrvl://cmd', action: onHostCommand },
];
