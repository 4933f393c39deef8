// The page's one live audio context: made on first use (the first import or
// Play) with the platform's defaults, and never closed or suspended.
import { state } from '../editor/state';

export function audioContext(): AudioContext {
  state.ctx ??= new AudioContext();
  return state.ctx;
}
