// How a fresh master chain behaves at the start of an offline render, and how
// late its output comes. Its compressor and limiter each start cold, their
// gain far below 1 (about 0.2 in today's engines, even at ratio 1), and settle
// over some 0.2 s; they also look ahead, delaying the signal by a time the
// engine chooses (about 6 ms each in today's engines). A render therefore runs
// the chain through a silent warm-up before the mix, and the delay is measured
// in the engine that runs, once per sample rate, with an impulse sent in after
// the same warm-up through a chain made like every other.
import type { Seconds } from '../model/types';
import { buildMasterChain, chainStages } from './master';
import { renderHolding } from './schedule';
import type { MasterChain } from './types';

/**
 * Silence a fresh chain runs before it is heard: well past its settling, and
 * a whole number of frames at 44.1 kHz that is exact in binary, so a clip at
 * 0 s still starts exactly on a frame.
 */
export const chainWarmUp: Seconds = 0.5;

/**
 * The longest delay a render allows for: far more than any engine's
 * look-ahead. The probe looks five times as far, so that a longer delay is
 * seen and refused rather than taken for none.
 */
export const maxChainDelay: Seconds = 0.1;
const probeWindow: Seconds = 5 * maxChainDelay;

/** The least strength of the unit impulse that counts as coming out; a warm neutral chain passes it whole. */
const impulseFloor = 0.5;

const measured = new Map<number, Promise<number>>();

/** The master chain's delay at `rate`, in frames; measured on first use, then remembered. */
export function masterChainDelay(rate: number, build: typeof buildMasterChain = buildMasterChain): Promise<number> {
  let delay = measured.get(rate);
  if (!delay) {
    delay = measureDelay(rate, build);
    measured.set(rate, delay);
    // A failed measurement is tried again next time.
    delay.catch(() => measured.delete(rate));
  }
  return delay;
}

/** Every stage passes the signal unchanged but for its delay: a master level of 0 would hide the impulse. */
function neutral(chain: MasterChain): void {
  for (const { low, high } of chain.shelves) {
    low.gain.value = 0;
    high.gain.value = 0;
  }
  for (const compressor of [chain.comp, chain.lim]) {
    compressor.threshold.value = 0;
    compressor.ratio.value = 1;
  }
  chain.gain.gain.value = 1;
}

/**
 * The frames after which a unit impulse, sent in once the chain is warm,
 * comes out strongest. Rejects when nothing as strong as the floor comes out
 * within the probe's window.
 */
async function measureDelay(rate: number, build: typeof buildMasterChain): Promise<number> {
  const warmUp = Math.round(chainWarmUp * rate);
  const windowFrames = Math.round(probeWindow * rate);
  // Stereo, as the track buses feed it: the chain filters each channel on its own.
  const ctx = new OfflineAudioContext(2, warmUp + windowFrames, rate);
  const chain = build(ctx, ctx.destination);
  neutral(chain);
  const impulse = new AudioBuffer({ length: 1, numberOfChannels: 2, sampleRate: rate });
  impulse.getChannelData(0)[0] = 1;
  impulse.getChannelData(1)[0] = 1;
  const source = new AudioBufferSourceNode(ctx, { buffer: impulse });
  source.connect(chain.input);
  source.start(warmUp / rate);
  const out = (await renderHolding(ctx, [source, ...chainStages(chain)])).getChannelData(0).subarray(warmUp);
  let peak = 0;
  for (let i = 1; i < out.length; i++) {
    if (Math.abs(out[i]) > Math.abs(out[peak])) peak = i;
  }
  if (!(Math.abs(out[peak]) >= impulseFloor)) {
    throw new Error(`no impulse came out of the master chain within ${windowFrames} frames, so its delay is unknown`);
  }
  return peak;
}
