// What the clip drag and the header drag share on the page: pointer capture
// whose failures are ignored, the watch that ends a gesture once a re-render
// has replaced its element, and the status line's preview text.
//
// A re-render replaces every element of the timeline. The replaced element
// loses the pointer capture and receives no further events, so a drag held
// by it would never see its release; the watch ends such a drag instead.
import { byId, setStatus } from '../editor/status';
import { dragCancelledText } from './dragRules';

export function capturePointer(node: Element, pid: number): void {
  try {
    node.setPointerCapture(pid);
  } catch {
    // A pointer that is no longer active cannot be captured; the drag still works without.
  }
}

export function releasePointer(node: Element, pid: number): void {
  try {
    node.releasePointerCapture(pid);
  } catch {
    // Nothing was captured, or the capture is gone already.
  }
}

/**
 * Calls `onDetach` once, just after the change of the document that takes
 * `node` out of it. Returns the call that stops watching.
 */
export function watchDetach(node: Element, onDetach: () => void): () => void {
  const observer = new MutationObserver(() => {
    if (node.isConnected) return;
    observer.disconnect();
    onDetach();
  });
  observer.observe(node.ownerDocument, { childList: true, subtree: true });
  return () => observer.disconnect();
}

let previewText: string | null = null;

/** Writes a drag's preview text and remembers it until the next gesture. */
export function showPreview(text: string): void {
  previewText = text;
  setStatus(text);
}

/** A new gesture has shown nothing yet. */
export function forgetPreview(): void {
  previewText = null;
}

/**
 * For a drag that ended without its release: a preview text still on the
 * status line would describe a drag that no longer exists, so it gives way to
 * "Drag cancelled". A text that someone else wrote since stays.
 */
export function retirePreview(): void {
  if (previewText !== null && byId('status')?.textContent === previewText) setStatus(dragCancelledText);
  previewText = null;
}
