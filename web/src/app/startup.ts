// The page's start: buildApp writes the window layout into #app, attaches
// every handler from one wiring table, in table order, and renders once; then
// the app services start (not awaited) and, last, the automation object is
// published. Nothing is torn down afterwards: the static elements and their
// handlers live as long as the page.
import { masterControlHandler, masterControls } from '../audio/master';
import { applyTrackLevels, play, rescheduleLive, rewind } from '../audio/transport';
import { byId } from '../editor/status';
import { state } from '../editor/state';
import { redoEdit, undoEdit } from '../editor/history';
import { hooks, wireHooks } from '../editor/hooks';
import { exportWav, saveProject } from '../io/export';
import { allowDrop, chooseFiles, importChosenFiles, importDropped } from '../io/import';
import { toggleRecording } from '../io/record';
import { renderInspector } from '../panels/inspector';
import { publishAutomation } from './automation';
import { listenHost, type HostEvent } from './bridge';
import { command, duplicateClip, setSnap, splitAtPlayhead, trimLeftToPlayhead } from './commands';
import { helpHtml } from './help';
import { hostEventHandlers } from './hostEvents';
import { onWindowKeyDown } from './keys';
import { layoutHtml } from './layout';
import { creditLine, siteUrl } from './links';
import { confirm, openLink, prompt, startAppServices } from './services';
import { schedulePaint } from '../timeline/paint';
import { render } from '../timeline/render';
import { zoomBy, zoomFromSlider, zoomToFit } from '../timeline/view';
import { zoomStepFactor } from '../constants';
import { beginClipDrag, cancelClipDrag } from '../timeline/clipDrag';
import { beginTrackDrag } from '../timeline/trackDrag';

/** A window resize renders once the burst of resize events has settled this long. */
export const resizeSettleMs = 120;

/** One line of the wiring: an element's or the window's events, or a host event. */
export type Wiring =
  | { on: 'element'; id: string; events: readonly string[]; action: (event: Event) => void; passive?: boolean }
  | { on: 'window'; events: readonly string[]; action: (event: Event) => void }
  | { on: 'host'; event: string; action: (event: HostEvent) => void };

/** Rename: a non-empty answer becomes the name exactly as typed; empty or cancelled keeps it. */
export async function renameSession(): Promise<void> {
  const answer = await prompt('Session name', state.sessionName, { ok: 'Rename' });
  if (!answer) return;
  state.sessionName = answer;
  hooks.render();
}

function openSiteLink(event: Event): void {
  event.preventDefault();
  void openLink(siteUrl);
}

/** Calls action once calls have stopped coming for waitMs. */
export function settled(action: () => void, waitMs: number): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      action();
    }, waitMs);
  };
}

/**
 * The page's handlers, in the window's order: import, files, addtrack, play,
 * rewind, record, split, trim, export, save, siteLink, rename, duplicate,
 * delclip, snap, undo, redo, zoom, zoomFit, zoomIn, zoomOut; the host events
 * qrvl://zoom-fit, qrvl://zoom-in, qrvl://zoom-out, qrvl://cmd; the master
 * controls low, high, comp, limiter, master (one handler for input and
 * change); the window's keydown, dragover and drop, resize; and the
 * timeline's passive scroll.
 */
export function wiringTable(): Wiring[] {
  return [
    { on: 'element', id: 'import', events: ['click'], action: () => chooseFiles() },
    { on: 'element', id: 'files', events: ['change'], action: () => void importChosenFiles() },
    { on: 'element', id: 'addtrack', events: ['click'], action: () => void command('new-track') },
    { on: 'element', id: 'play', events: ['click'], action: () => play() },
    { on: 'element', id: 'rewind', events: ['click'], action: () => rewind() },
    { on: 'element', id: 'record', events: ['click'], action: () => void toggleRecording() },
    { on: 'element', id: 'split', events: ['click'], action: () => splitAtPlayhead() },
    { on: 'element', id: 'trim', events: ['click'], action: () => trimLeftToPlayhead() },
    { on: 'element', id: 'export', events: ['click'], action: () => void exportWav() },
    { on: 'element', id: 'save', events: ['click'], action: () => void saveProject() },
    { on: 'element', id: 'siteLink', events: ['click'], action: openSiteLink },
    { on: 'element', id: 'rename', events: ['click'], action: () => void renameSession() },
    { on: 'element', id: 'duplicate', events: ['click'], action: () => duplicateClip() },
    { on: 'element', id: 'delclip', events: ['click'], action: () => void command('clip-delete') },
    { on: 'element', id: 'snap', events: ['click'], action: () => setSnap(!state.snapOn) },
    // The buttons always act on the session, even while a text field has focus.
    { on: 'element', id: 'undo', events: ['click'], action: () => undoEdit() },
    { on: 'element', id: 'redo', events: ['click'], action: () => redoEdit() },
    { on: 'element', id: 'zoom', events: ['input'], action: (e) => zoomFromSlider((e.target as HTMLInputElement).value) },
    { on: 'element', id: 'zoomFit', events: ['click'], action: () => zoomToFit() },
    { on: 'element', id: 'zoomIn', events: ['click'], action: () => zoomBy(zoomStepFactor) },
    { on: 'element', id: 'zoomOut', events: ['click'], action: () => zoomBy(1 / zoomStepFactor) },
    ...hostEventHandlers.map(({ event, action }): Wiring => ({ on: 'host', event, action })),
    ...masterControls.map((control): Wiring => {
      return { on: 'element', id: control.id, events: ['input', 'change'], action: masterControlHandler(control) };
    }),
    { on: 'window', events: ['keydown'], action: (event) => onWindowKeyDown(event as KeyboardEvent) },
    { on: 'window', events: ['dragover'], action: (event) => allowDrop(event as DragEvent) },
    { on: 'window', events: ['drop'], action: (event) => importDropped(event as DragEvent) },
    { on: 'window', events: ['resize'], action: settled(() => hooks.render(), resizeSettleMs) },
    { on: 'element', id: 'tracks', events: ['scroll'], action: () => schedulePaint(), passive: true },
  ];
}

/**
 * Attaches each line once, in order; host events only when the bridge can
 * listen. Returns the function that detaches them all again.
 */
export function wire(table: readonly Wiring[]): () => void {
  const undo: (() => void)[] = [];
  for (const line of table) {
    switch (line.on) {
      case 'element': {
        const el = byId(line.id);
        if (!el) throw new Error(`The window layout has no #${line.id}`);
        const options = line.passive ? { passive: true } : undefined;
        for (const type of line.events) {
          el.addEventListener(type, line.action, options);
          undo.push(() => el.removeEventListener(type, line.action));
        }
        break;
      }
      case 'window':
        for (const type of line.events) {
          window.addEventListener(type, line.action);
          undo.push(() => window.removeEventListener(type, line.action));
        }
        break;
      case 'host': {
        // A refused subscription leaves that menu item inert; the page itself works on.
        const unlisten = listenHost(line.event, line.action).catch(() => null);
        undo.push(() => void unlisten.then((stop) => stop?.()));
        break;
      }
      default: {
        const unknown: never = line;
        throw new Error(`Unknown wiring ${JSON.stringify(unknown)}`);
      }
    }
  }
  return () => undo.splice(0).forEach((detach) => detach());
}

/** Writes the window layout into #app, wires it for the page's life and renders once. */
export function buildApp(): void {
  const root = byId('app');
  if (!root) throw new Error('The page has no #app element');
  root.innerHTML = layoutHtml({ siteUrl, creditLine });
  wireHooks({
    confirm,
    render,
    zoomToFit,
    rescheduleLive,
    applyTrackLevels,
    renderInspector,
    beginClipDrag,
    beginTrackDrag,
    cancelClipDrag,
  });
  wire(wiringTable());
  hooks.render();
}

/** The whole page start, in order: the editor, the app services (not awaited), then the automation object. */
export function startPage(): void {
  buildApp();
  void startAppServices({
    help: helpHtml,
    fallbackInfo: { name: 'QRVL Tembrel', short: 'Tembrel', code: 'TB' },
  });
  publishAutomation();
}
