// The page's live audio context: made on first use (an import or Play) with
// the platform's defaults, and held only while something uses it: playback,
// or an import that is decoding. Once idle it is closed, and the next use
// makes a fresh one. A context whose sound server goes away while it is
// open stops rendering for good in WebKit, and every later call on it,
// closing included, blocks the page; one that is closed by then leaves
// nothing behind, and a fresh one reaches the server once it is back.
import { state } from '../editor/state';

/** Per context, the imports decoding on it now, each holding it open. */
const decoding = new WeakMap<AudioContext, number>();

/**
 * Whether the desktop host hears a sound server: null where it does not say
 * (an ordinary browser, or before its first word).
 */
export let soundOutput: boolean | null = null;

export function setSoundOutput(present: boolean): void {
  soundOutput = present;
}

/** The rate of the last live context: every one is made with the platform's defaults. */
let lastSampleRate: number | null = null;

export function audioContext(): AudioContext {
  state.ctx ??= new AudioContext();
  lastSampleRate = state.ctx.sampleRate;
  return state.ctx;
}

/** The live context's rate, holding no context open (a microphone take is made at it). */
export function liveSampleRate(): number {
  if (lastSampleRate !== null) return lastSampleRate;
  const rate = audioContext().sampleRate;
  closeIdleAudioContext();
  return rate;
}

/** Runs `use` on the live context, keeping it open until `use` has settled. */
export async function withAudioContext<T>(use: (ctx: AudioContext) => Promise<T>): Promise<T> {
  const ctx = audioContext();
  decoding.set(ctx, (decoding.get(ctx) ?? 0) + 1);
  try {
    return await use(ctx);
  } finally {
    decoding.set(ctx, (decoding.get(ctx) ?? 1) - 1);
    closeIdleAudioContext();
  }
}

/**
 * Closes the live context when nothing uses it. The master chain built on it
 * is kept as a record, so its settings still read back; the next Play builds
 * one on the fresh context.
 */
export function closeIdleAudioContext(): void {
  const ctx = state.ctx;
  if (!ctx || state.playing || (decoding.get(ctx) ?? 0) > 0) return;
  state.ctx = null;
  // A refused close leaves a context that renders silence; nothing to report.
  ctx.close().catch(() => {});
}

/**
 * Forgets the live context and everything built on it without a single call
 * on it: its output is gone and any call could block the page for good.
 */
export function abandonAudioContext(): void {
  state.ctx = null;
  state.liveSources = [];
  state.liveNodes = [];
  state.liveGraph = null;
  state.liveChain = null;
  state.leftAnalyser = null;
  state.rightAnalyser = null;
}
