// The page's element lookup and the one-line status feedback.

export function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

/** Replaces the status line's text (plain text, never markup). */
export function setStatus(text: string): void {
  const el = byId('status');
  if (el) el.textContent = text;
}
