// How late the master chain's output comes: its compressor and limiter each
// look ahead, delaying the signal by a time the engine chooses (about 6 ms
// each in today's engines). It is measured in the engine that runs, once per
// sample rate, with an impulse through a chain made like every other.
import { buildMasterChain, chainStages } from './master';
import { renderHolding } from './schedule';
import type { MasterChain } from './types';

/** Frames rendered to find the impulse: far more than any look-ahead. */
const probeFrames = 8192;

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
  chain.low.gain.value = 0;
  chain.high.gain.value = 0;
  for (const compressor of [chain.comp, chain.lim]) {
    compressor.threshold.value = 0;
    compressor.ratio.value = 1;
  }
  chain.gain.gain.value = 1;
}

/** The frame at which a unit impulse sent in at frame 0 comes out strongest. */
async function measureDelay(rate: number, build: typeof buildMasterChain): Promise<number> {
  const ctx = new OfflineAudioContext(1, probeFrames, rate);
  const chain = build(ctx, ctx.destination);
  neutral(chain);
  const impulse = new AudioBuffer({ length: 1, numberOfChannels: 1, sampleRate: rate });
  impulse.getChannelData(0)[0] = 1;
  const source = new AudioBufferSourceNode(ctx, { buffer: impulse });
  source.connect(chain.input);
  source.start(0);
  const out = (await renderHolding(ctx, [source, ...chainStages(chain)])).getChannelData(0);
  let peak = 0;
  for (let i = 1; i < out.length; i++) {
    if (Math.abs(out[i]) > Math.abs(out[peak])) peak = i;
  }
  return peak;
}
