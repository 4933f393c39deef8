// Text helpers shared by every part of the page.

/** Makes a value safe inside markup (text or a double-quoted attribute); apostrophes stay. */
export function escapeHtml(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/**
 * Clock text mm:ss.t, truncated, never rounded (2.3 shows 00:02.2: the double
 * lies below 2.3). Negative times and times that are not finite show 00:00.0.
 */
export function formatTime(t: number): string {
  const s = Number.isFinite(t) ? Math.max(0, t) : 0;
  const minutes = Math.floor(s / 60);
  const seconds = Math.floor(s % 60);
  const tenths = Math.floor((s % 1) * 10);
  return `${String(minutes).padStart(2, '0')}:${String(seconds).padStart(2, '0')}.${tenths}`;
}

/**
 * A rejection as text: the host's message as it came, an error of the page's
 * platform as "Name: message".
 */
export function rejectionText(reason: unknown): string {
  if (typeof reason === 'object' && reason !== null && 'name' in reason && 'message' in reason) {
    return `${String(reason.name)}: ${String(reason.message)}`;
  }
  return String(reason);
}
