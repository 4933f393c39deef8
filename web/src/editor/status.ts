// The page's element lookup and the one-line status feedback.

export function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

/** Replaces the status line's text (plain text, never markup). */
export function setStatus(text: string): void {
  const el = byId('status');
  if (el) el.textContent = text;
}

/** Gives a toggle button an icon glyph and a label, and the class `on` while it is on. */
export function showToggleButton(id: string, iconClass: string, glyph: string, label: string, on: boolean): void {
  const button = byId(id);
  if (!button) return;
  const icon = document.createElement('span');
  icon.className = iconClass;
  icon.textContent = glyph;
  button.replaceChildren(icon, label);
  button.classList.toggle('on', on);
}
