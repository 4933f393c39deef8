// Records of the audio side that the editor state holds.

export interface TrackBus {
  gain: GainNode;
  pan: StereoPannerNode;
}

/** The running playback graph; exists exactly while playing. */
export interface LiveGraph {
  /** Track id → that track's bus. */
  bus: Map<number, TrackBus>;
  /** Clip id → that clip's clip-gain node. */
  lv: Map<number, GainNode>;
}

/** The master chain of one audio context: low → high → comp → lim → gain. */
export interface MasterChain {
  ac: BaseAudioContext;
  input: AudioNode;
  low: BiquadFilterNode;
  high: BiquadFilterNode;
  comp: DynamicsCompressorNode;
  lim: DynamicsCompressorNode;
  gain: GainNode;
  /** Wall-clock construction time, ms since the epoch. */
  built: number;
}

export interface ParamLogEntry {
  at: number;
  label: string;
  value: number;
  playing: boolean;
}
