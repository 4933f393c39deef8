// The app services, published as window.QRVL: the page's link to its desktop
// host (product information, outside links, saving files) and its dialogs
// (confirmation, text input, toast, About box, Help sheet). Every member works
// in an ordinary browser too: links open in a new tab, files download, and the
// product information comes from built-in values.
import type { ConfirmOptions } from '../editor/hooks';
import { escapeHtml, rejectionText } from '../editor/text';
import { inApp, invokeHost, listenHost } from './bridge';
import { confirmSheet, openSheet, promptSheet, sheetPart, sheetTitleHtml, toast } from './dialogs';
import { siteUrl } from './links';

/** The host's product information; every field is text. */
export interface AppInfo {
  name: string;
  short: string;
  code: string;
  version: string;
  build: string;
  site: string;
  [extra: string]: string;
}

export const defaultInfo: AppInfo = {
  name: 'QRVL App',
  short: 'App',
  code: '',
  version: '1.0.0',
  build: '1',
  site: siteUrl,
};

/** A new record: the update's fields replace the base's, the rest (extras included) stay. */
export function mergeInfo(base: AppInfo, update: unknown): AppInfo {
  // A host answer that is no record (null, a text, a list) changes nothing.
  if (typeof update !== 'object' || update === null || Array.isArray(update)) return { ...base };
  return { ...base, ...(update as Partial<AppInfo>) } as AppInfo;
}

let info: AppInfo = mergeInfo(defaultInfo, {});
let helpHtml = '';

export interface PromptOptions {
  ok?: string;
  title?: string;
}

/** Asks a yes/no question; true only when the accept button answers. */
export function confirm(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  return confirmSheet(message, {
    ok: options.ok ?? 'OK',
    cancel: options.cancel ?? 'Cancel',
    danger: options.danger ?? false,
    title: options.title ?? info.name,
  });
}

/** Asks for one line of text; null when cancelled. */
export function prompt(message: string, value = '', options: PromptOptions = {}): Promise<string | null> {
  return promptSheet(message, value, { ok: options.ok ?? 'OK', title: options.title ?? info.name });
}

/** Opens a link outside the page; inside the host a refusal shows as a toast. */
export function openLink(url: string): Promise<void> | void {
  if (inApp) {
    return invokeHost('open_link', { url }).then(
      () => undefined,
      (reason: unknown) => toast(rejectionText(reason)),
    );
  }
  window.open(url, '_blank', 'noopener');
}

/** Makes a link of a sheet (data-k "site") open the current site instead of navigating. */
function bindSiteLink(sheet: HTMLElement): void {
  sheetPart(sheet, 'site').addEventListener('click', (event) => {
    event.preventDefault();
    void openLink(info.site);
  });
}

export function aboutHtml(current: AppInfo): string {
  return `<div class="qrvl-about">
<div class="qrvl-about-icon"></div>
<h2>${escapeHtml(current.name)}</h2>
<div class="qrvl-about-by">${escapeHtml(current.short)} by Quorvel</div>
<div class="qrvl-about-ver">Version ${escapeHtml(current.version)} (build ${escapeHtml(current.build)})</div>
<p class="qrvl-fine"><a href="#" data-k="site">${escapeHtml(siteUrl)}</a></p>
<div class="qrvl-actions center"><button class="qrvl-btn primary" data-k="ok">OK</button></div>
</div>`;
}

export function openAbout(): void {
  const { sheet, close } = openSheet(aboutHtml(info));
  bindSiteLink(sheet);
  sheetPart(sheet, 'ok').addEventListener('click', () => close(null));
}

export function helpSheetHtml(current: AppInfo, help: string): string {
  return `${sheetTitleHtml(`${current.name} Help`)}
<div class="qrvl-help">${help}<p>${escapeHtml(current.short)} by Quorvel · <a href="#" data-k="site">${escapeHtml(siteUrl)}</a></p></div>
<div class="qrvl-actions"><button class="qrvl-btn primary" data-k="ok">Done</button></div>`;
}

export function openHelp(): void {
  const { sheet, close } = openSheet(helpSheetHtml(info, helpHtml), { wide: true });
  bindSiteLink(sheet);
  sheetPart(sheet, 'ok').addEventListener('click', () => close(null));
}

/** Replaces unpaired surrogates, which a URI component cannot encode (encodeURIComponent throws). */
export function wellFormed(text: string): string {
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
}

/** The x-file-name header: the name percent-encoded as a URI component (UTF-8). */
export function encodeFileName(name: string): string {
  return encodeURIComponent(wellFormed(name));
}

export const downloadUrlLifetimeMs = 60_000;

/**
 * A finished file the page made itself: its bytes and media type. The page
 * hands these on as they are; a Blob of them would be one more whole copy,
 * which WebKit keeps in another process until the Blob is collected.
 */
export interface FileBytes {
  bytes: Uint8Array<ArrayBuffer>;
  type: string;
}

/**
 * Hands a finished file to the host, which saves it into Downloads and answers
 * its full path; in a browser it becomes a download and the answer is
 * "Downloads/" and the name (the page never learns where it really went).
 */
export async function saveFile(file: Blob | FileBytes, name: string): Promise<string> {
  if (inApp) {
    const bytes = file instanceof Blob ? new Uint8Array(await file.arrayBuffer()) : file.bytes;
    const path = await invokeHost('save_export', bytes, { headers: { 'x-file-name': encodeFileName(name) } });
    return String(path);
  }
  const blob = file instanceof Blob ? file : new Blob([file.bytes], { type: file.type });
  const link = document.createElement('a');
  const url = URL.createObjectURL(blob);
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), downloadUrlLifetimeMs);
  return `Downloads/${name}`;
}

/** A saved path as the status line shows it: from the last "/Downloads/" on, else whole. */
export function shortSavedPath(path: string): string {
  const at = path.lastIndexOf('/Downloads/');
  return at < 0 ? path : path.slice(at + 1);
}

export interface AppServices {
  readonly info: AppInfo;
  readonly inApp: boolean;
  openAbout(): void;
  openHelp(): void;
  openLink(url: string): Promise<void> | void;
  confirm(message: string, options?: ConfirmOptions): Promise<boolean>;
  prompt(message: string, value?: string, options?: PromptOptions): Promise<string | null>;
  toast(text: string): void;
  saveFile(file: Blob | FileBytes, name: string): Promise<string>;
}

export const appServices: AppServices = {
  /** The record current at the time of reading; earlier readers keep theirs. */
  get info() {
    return info;
  },
  inApp,
  openAbout,
  openHelp,
  openLink,
  confirm,
  prompt,
  toast,
  saveFile,
};

declare global {
  interface Window {
    QRVL?: AppServices;
  }
}

export interface StartOptions {
  help?: string;
  fallbackInfo?: Partial<AppInfo>;
}

/** A CSS url() value for the icon, absolute against the page's own address. */
export function iconUrlValue(pageUrl: string): string {
  // URL serialisation percent-encodes any double quote, so the quoted value cannot break out.
  return `url("${new URL('./app-icon.png', pageUrl).href}")`;
}

/**
 * Starts the services. Inside the host it first waits for the product
 * information (a failure keeps the fallback values), then listens for the
 * About and Help events; window.QRVL is published last, so a script that sees
 * it there also sees the host's answer.
 */
export async function startAppServices(options: StartOptions = {}): Promise<AppServices> {
  helpHtml = options.help ?? '';
  info = mergeInfo(info, options.fallbackInfo ?? {});
  document.documentElement.style.setProperty('--app-icon', iconUrlValue(location.href));
  if (inApp) {
    try {
      info = mergeInfo(info, await invokeHost('app_info'));
    } catch {
      // The fallback values stay; nothing to report.
    }
    for (const [event, open] of [
      ['qrvl://about', openAbout],
      ['qrvl://help', openHelp],
    ] as const) {
      try {
        await listenHost(event, () => open());
      } catch {
        // Without the event the menu item does nothing; the page still works.
      }
    }
  }
  window.QRVL = appServices;
  return appServices;
}
