// The master chain every mix passes through last (low shelf → high shelf →
// compressor → limiter → master level), the mapping from the five master
// settings to its parameters, the handlers of the five controls, and the
// report of the live chain. The settings are the page's, not the session's:
// changing one takes no undo step and never re-plans playback.
import { state } from '../editor/state';
import { setStatus } from '../editor/status';
import { smoothParams } from './smoothing';
import type { MasterChain, ParamLogEntry } from './types';

export type Decibels = number;

export interface CompressorSettings {
  threshold: Decibels;
  ratio: number;
}

export const lowShelfHz = 200;
export const highShelfHz = 3500;
const limiterKneeDb = 0;
const limiterAttack = 0.002;
const limiterRelease = 0.12;
/** How many parameter-log entries the report carries. */
const reportedLogEntries = 10;

/** The compressor for the current compression amount, held to 0..100 %. */
export function compressorSettings(): CompressorSettings {
  const c = Math.min(100, Math.max(0, state.compPercent)) / 100;
  return { threshold: -30 * c, ratio: 1 + 5 * c };
}

/** The seven driven settings, the parameters each sets (a shelf's on every channel), and their log labels, in order. */
function masterTargets(chain: MasterChain): [AudioParam[], number, string][] {
  const { threshold, ratio } = compressorSettings();
  return [
    [chain.shelves.map((s) => s.low.gain), state.lowGainDb, 'master lowEQ'],
    [chain.shelves.map((s) => s.high.gain), state.highGainDb, 'master highEQ'],
    [[chain.comp.threshold], threshold, 'master comp threshold'],
    [[chain.comp.ratio], ratio, 'master comp ratio'],
    [[chain.lim.threshold], state.limiterOn ? -1 : 0, 'master limiter threshold'],
    [[chain.lim.ratio], state.limiterOn ? 20 : 1, 'master limiter ratio'],
    [[chain.gain.gain], state.masterLevel, 'master level'],
  ];
}

/** Sets the chain from the master settings: directly, or smoothed with one log entry each. */
export function applyMasterSettings(chain: MasterChain | null, smoothed: boolean): void {
  if (!chain) return;
  for (const [params, value, label] of masterTargets(chain)) {
    if (smoothed) smoothParams(params, value, label, chain.ac);
    else for (const param of params) param.value = value;
  }
}

/** The mix's channels, each through shelves of its own. */
const mixChannels = 2;

function shelf(ac: BaseAudioContext, type: 'lowshelf' | 'highshelf', frequency: number): BiquadFilterNode {
  const filter = ac.createBiquadFilter();
  filter.type = type;
  filter.frequency.value = frequency;
  return filter;
}

/** A new chain on any context, live or offline, connected on to `destination`. */
export function buildMasterChain(ac: BaseAudioContext, destination: AudioNode): MasterChain {
  const split = ac.createChannelSplitter(mixChannels);
  const merge = ac.createChannelMerger(mixChannels);
  const shelves = Array.from({ length: mixChannels }, (_, channel) => {
    const low = shelf(ac, 'lowshelf', lowShelfHz);
    const high = shelf(ac, 'highshelf', highShelfHz);
    split.connect(low, channel);
    low.connect(high).connect(merge, 0, channel);
    return { low, high };
  });
  const comp = ac.createDynamicsCompressor();
  const lim = ac.createDynamicsCompressor();
  lim.knee.value = limiterKneeDb;
  lim.attack.value = limiterAttack;
  lim.release.value = limiterRelease;
  const gain = ac.createGain();
  merge.connect(comp).connect(lim).connect(gain).connect(destination);
  const [{ low, high }] = shelves;
  const chain: MasterChain = { ac, input: split, low, high, comp, lim, gain, built: Date.now(), shelves, merge };
  applyMasterSettings(chain, false);
  return chain;
}

/** Every node of the chain, in signal order. */
export function chainStages(chain: MasterChain): AudioNode[] {
  return [chain.input, ...chain.shelves.flatMap((s) => [s.low, s.high]), chain.merge, chain.comp, chain.lim, chain.gain];
}

export type MasterControlId = 'low' | 'high' | 'comp' | 'limiter' | 'master';

export interface MasterControl {
  id: MasterControlId;
  /** Stores the control's value in its setting. */
  store(control: HTMLInputElement): void;
  /** The status text for the setting as it now stands. */
  status(): string;
}

/** A shelf gain as the status line shows it: "+6", "-6", "0". */
function signedDb(db: number): string {
  return db > 0 ? `+${db}` : String(db);
}

/** One decimal, and never "-0.0". */
function oneDecimal(n: number): string {
  const text = n.toFixed(1);
  return text === '-0.0' ? '0.0' : text;
}

/** The five master controls in the order the window binds them. */
export const masterControls: readonly MasterControl[] = [
  {
    id: 'low',
    store: (el) => void (state.lowGainDb = Number(el.value)),
    status: () => `Low EQ ${signedDb(state.lowGainDb)} dB`,
  },
  {
    id: 'high',
    store: (el) => void (state.highGainDb = Number(el.value)),
    status: () => `High EQ ${signedDb(state.highGainDb)} dB`,
  },
  {
    id: 'comp',
    store: (el) => void (state.compPercent = Number(el.value)),
    status: () => {
      const { threshold, ratio } = compressorSettings();
      return `Compression ${state.compPercent}% (threshold ${oneDecimal(threshold)} dB, ratio ${oneDecimal(ratio)}:1)`;
    },
  },
  {
    id: 'limiter',
    store: (el) => void (state.limiterOn = el.checked),
    status: () => `Limiter ${state.limiterOn ? 'on (-1 dBFS)' : 'off'}`,
  },
  {
    id: 'master',
    store: (el) => void (state.masterLevel = Number(el.value)),
    status: () => `Master level ${Math.round(state.masterLevel * 100)}%`,
  },
];

/**
 * The one handler of a control's input and change events: store the setting,
 * bring the live chain to it (smoothed while playing), and while playing say so.
 */
export function masterControlHandler({ store, status }: MasterControl): (event: Event) => void {
  return (event) => {
    store(event.currentTarget as HTMLInputElement);
    applyMasterSettings(state.liveChain, state.playing);
    if (state.playing) setStatus(`${status()} · live`);
  };
}

export interface LiveState {
  playing: boolean;
  chainBuilt: number;
  time: number;
  lowEQ: Decibels;
  highEQ: Decibels;
  compThreshold: Decibels;
  compRatio: number;
  limiterRatio: number;
  master: number;
  /** The last entries of the parameter log, oldest first. */
  log: ParamLogEntry[];
}

/** The live chain's parameters as the engine reports them now; null before the first Play. */
export function liveState(): LiveState | null {
  const chain = state.liveChain;
  if (!chain) return null;
  return {
    playing: state.playing,
    chainBuilt: chain.built,
    time: chain.ac.currentTime,
    lowEQ: chain.low.gain.value,
    highEQ: chain.high.gain.value,
    compThreshold: chain.comp.threshold.value,
    compRatio: chain.comp.ratio.value,
    limiterRatio: chain.lim.ratio.value,
    master: chain.gain.gain.value,
    log: state.paramLog.slice(-reportedLogEntries).map((entry) => ({ ...entry })),
  };
}
