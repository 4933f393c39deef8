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

/** One channel's two shelves, low → high. */
export interface ChannelShelves {
  low: BiquadFilterNode;
  high: BiquadFilterNode;
}

/**
 * The master chain of one audio context: low → high → comp → lim → gain. The
 * shelves filter each channel on its own (`input` parts the channels, `merge`
 * joins them), all driven alike: WebKit moves a shelf that filters two
 * channels twice as fast as asked, in steps.
 */
export interface MasterChain {
  ac: BaseAudioContext;
  /** Where the track buses connect: it parts the mix into its channels for the shelves. */
  input: AudioNode;
  /** The left channel's shelves, whose gains stand for every channel's. */
  low: BiquadFilterNode;
  high: BiquadFilterNode;
  comp: DynamicsCompressorNode;
  lim: DynamicsCompressorNode;
  gain: GainNode;
  /** Wall-clock construction time, ms since the epoch. */
  built: number;
  /** Every channel's shelves, left first. */
  shelves: readonly ChannelShelves[];
  merge: ChannelMergerNode;
}

export interface ParamLogEntry {
  at: number;
  label: string;
  value: number;
  playing: boolean;
}
