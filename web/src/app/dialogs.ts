// The dialog kit: modal sheets (confirmation, text input, and whatever markup
// a caller brings) and the one transient toast. Every text placed into a
// sheet's markup is escaped here; only the caller's own markup is trusted.
// An open sheet is the element .qrvl-overlay: the editor's keys and the host's
// menu commands look for it and stay quiet while it exists, all but undo and
// redo, which a focused field (the prompt's) takes as its own.
import { escapeHtml } from '../editor/text';

export const toastMs = 4200;

export interface SheetOptions<R> {
  wide?: boolean;
  onClose?: (result: R | null) => void;
}

export interface Sheet<R> {
  sheet: HTMLElement;
  close(result: R | null): void;
}

/**
 * Shows markup in a modal sheet. Escape closes it with null; each sheet catches
 * Escape on the document in the capture phase, so one press closes every open
 * sheet and never reaches the editor's own key handling on the window.
 */
export function openSheet<R = unknown>(markup: string, options: SheetOptions<R> = {}): Sheet<R> {
  const overlay = document.createElement('div');
  overlay.className = 'qrvl-overlay';
  const sheet = document.createElement('div');
  sheet.className = options.wide ? 'qrvl-sheet wide' : 'qrvl-sheet';
  sheet.setAttribute('role', 'dialog');
  sheet.setAttribute('aria-modal', 'true');
  sheet.innerHTML = markup;
  overlay.appendChild(sheet);
  document.body.appendChild(overlay);

  let open = true;
  const onKey = (event: KeyboardEvent): void => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close(null);
  };
  // A sheet closes once: a second close (a late click, a caller's own call) is ignored.
  function close(result: R | null): void {
    if (!open) return;
    open = false;
    overlay.remove();
    document.removeEventListener('keydown', onKey, true);
    options.onClose?.(result);
  }
  document.addEventListener('keydown', onKey, true);
  return { sheet, close };
}

export function sheetTitleHtml(title: string): string {
  return `<div class="qrvl-sheet-title"><span class="qrvl-gem"></span>${escapeHtml(title)}</div>`;
}

export interface ConfirmSheetOptions {
  ok: string;
  cancel: string;
  danger: boolean;
  title: string;
}

export function confirmHtml(message: string, o: ConfirmSheetOptions): string {
  return `${sheetTitleHtml(o.title)}<p class="qrvl-msg">${escapeHtml(message)}</p>
<div class="qrvl-actions"><button class="qrvl-btn" data-k="no">${escapeHtml(o.cancel)}</button><button class="qrvl-btn ${o.danger ? 'danger' : 'primary'}" data-k="yes">${escapeHtml(o.ok)}</button></div>`;
}

export interface PromptSheetOptions {
  ok: string;
  title: string;
}

export function promptHtml(message: string, value: string, o: PromptSheetOptions): string {
  return `${sheetTitleHtml(o.title)}<label class="qrvl-msg">${escapeHtml(message)}<input class="qrvl-input" type="text" value="${escapeHtml(value)}"></label>
<div class="qrvl-actions"><button class="qrvl-btn" data-k="no">Cancel</button><button class="qrvl-btn primary" data-k="yes">${escapeHtml(o.ok)}</button></div>`;
}

/** The sheet's element marked with data-k; the sheet's own markup guarantees it exists. */
export function sheetPart<T extends HTMLElement = HTMLElement>(sheet: HTMLElement, key: string): T {
  return sheet.querySelector(`[data-k="${key}"]`) as T;
}

/** Resolves true only through the accept button; Cancel and Escape give false. */
export function confirmSheet(message: string, options: ConfirmSheetOptions): Promise<boolean> {
  return new Promise((resolve) => {
    const { sheet, close } = openSheet<boolean>(confirmHtml(message, options), {
      onClose: (result) => resolve(result === true),
    });
    sheetPart(sheet, 'no').addEventListener('click', () => close(false));
    const yes = sheetPart(sheet, 'yes');
    yes.addEventListener('click', () => close(true));
    setTimeout(() => yes.focus(), 0);
  });
}

/** Resolves the entered text (the empty text included), or null for Cancel and Escape. */
export function promptSheet(message: string, value: string, options: PromptSheetOptions): Promise<string | null> {
  return new Promise((resolve) => {
    const { sheet, close } = openSheet<string>(promptHtml(message, value, options), {
      onClose: (result) => resolve(typeof result === 'string' ? result : null),
    });
    const field = sheet.querySelector('input') as HTMLInputElement;
    sheetPart(sheet, 'no').addEventListener('click', () => close(null));
    sheetPart(sheet, 'yes').addEventListener('click', () => close(field.value));
    field.addEventListener('keydown', (event) => {
      // Enter that confirms an input method's composition is not an answer.
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      close(field.value);
    });
    setTimeout(() => {
      field.focus();
      field.select();
    }, 0);
  });
}

let toastTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows plain text at the bottom of the window; a new toast restarts the full time. */
export function toast(text: string): void {
  let el = document.querySelector<HTMLElement>('.qrvl-toast');
  if (!el) {
    el = document.createElement('div');
    el.className = 'qrvl-toast';
    document.body.appendChild(el);
  }
  el.textContent = text;
  el.classList.add('show');
  if (toastTimer !== null) clearTimeout(toastTimer);
  const shown = el;
  toastTimer = setTimeout(() => {
    toastTimer = null;
    shown.classList.remove('show');
  }, toastMs);
}
