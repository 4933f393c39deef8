// The host's word on its sound server (`qrvl://sound-output`, true or false).
// A server that goes away takes the open live context with it: the page
// forgets that context without touching it, and playback stops. A server
// that comes back while the page plays silently (on a context made without
// one) takes the playback over from where it is, on a fresh context.
import type { HostEvent } from '../app/bridge';
import { state } from '../editor/state';
import { setStatus } from '../editor/status';
import { abandonAudioContext, setSoundOutput, soundOutput } from './context';
import { play, stop } from './transport';

export function onSoundOutput(event: HostEvent): void {
  const present = event?.payload === true;
  const before = soundOutput;
  setSoundOutput(present);
  if (!present) {
    if (!state.ctx) return;
    const wasPlaying = state.playing;
    abandonAudioContext();
    if (wasPlaying) {
      stop();
      setStatus('Sound output lost · playback stopped');
    }
    return;
  }
  if (before === false && state.playing) {
    stop();
    play();
  }
}
