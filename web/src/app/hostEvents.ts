// The host's events that the editor handles: the menu's zoom items, its
// named commands and the sound server coming or going. The zoom events act
// even while a sheet is open; a command is dropped then, as the keys are,
// except undo and redo in a focused field.
import { onSoundOutput } from '../audio/output';
import { zoomStepFactor } from '../constants';
import { zoomBy, zoomToFit } from '../timeline/view';
import type { HostEvent } from './bridge';
import { command, isFieldCommand, sheetIsOpen } from './commands';

export interface HostEventHandler {
  event: string;
  action(event: HostEvent): void;
}

/** `qrvl://cmd`: the payload, as text, names the command; an unknown name does nothing. */
export function onHostCommand(event: HostEvent): void {
  const name = String(event?.payload);
  // The menu's accelerators take Control-Z before the page sees the key, so
  // a sheet's own field (the rename prompt's) gets its undo and redo here.
  if (sheetIsOpen() && !isFieldCommand(name)) return;
  void command(name);
}

/** In the order they are listened for. */
export const hostEventHandlers: readonly HostEventHandler[] = [
  { event: 'qrvl://zoom-fit', action: () => zoomToFit() },
  { event: 'qrvl://zoom-in', action: () => zoomBy(zoomStepFactor) },
  { event: 'qrvl://zoom-out', action: () => zoomBy(1 / zoomStepFactor) },
  { event: 'qrvl://cmd', action: onHostCommand },
  { event: 'qrvl://sound-output', action: onSoundOutput },
];
