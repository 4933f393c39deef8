// Microphone takes: the Record button's cycle (idle → waiting for the input →
// recording → stopping → idle) and the hand-over of each take to the import.
// Inside the desktop host the host records the take from the sound server
// and hands it over as a WAV file: the web view's own capture may deliver
// nothing or gaps there. In a browser the page's media recorder records it.
// One input and one recorder at a time: a press while access is still being
// asked for is ignored, and an input granted to a recorder that cannot start
// is released at once, so the microphone is never left open unused.
// An input the host loses mid-take (its sound server gone) ends the take
// there, as Stop would, and the status line says so once it is a clip.
import { inApp, invokeHost, listenHost } from '../app/bridge';
import { liveSampleRate } from '../audio/context';
import { state } from '../editor/state';
import { setStatus, showToggleButton } from '../editor/status';
import { formatTime } from '../editor/text';
import { importFiles } from './import';

const unavailableText = 'Microphone permission denied or unavailable';

/** The host's word that the running take's input ended on its own. */
export const microphoneLostEvent = 'qrvl://microphone-lost';

/** The status once a take whose input was lost has been imported: how much of it was kept, if any. */
export function inputLostText(keptSeconds: number | null): string {
  return keptSeconds === null
    ? 'Microphone input lost · nothing of the take could be kept'
    : `Microphone input lost · the take up to ${formatTime(keptSeconds)} was kept`;
}

/** True while a Record press waits for access to the input. */
let awaitingInput = false;

/** Asks the running take to stop; its file then goes to the import. */
let stopTake: (() => void) | null = null;

/** The take's type: the recorder's, in lower case, or WebM when it names none. */
export function takeType(recorderType: string): string {
  return recorderType ? recorderType.toLowerCase() : 'audio/webm';
}

/** "Recording " + the local time of day + ".m4a" for MPEG-4 audio, ".wav" for WAV, else ".webm". */
export function takeName(type: string, at: Date): string {
  const extension = /mp4|m4a|aac/.test(type) ? '.m4a' : /wav/.test(type) ? '.wav' : '.webm';
  return `Recording ${at.toLocaleTimeString()}${extension}`;
}

function showRecordButton(recording: boolean): void {
  showToggleButton('record', 'ico rec', recording ? '■' : '●', recording ? ' Stop Recording' : ' Record', recording);
}

function releaseInput(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** The take has ended: back to idle, then import it, named at this moment. */
function finishTake(contents: BlobPart[], reportedType: string, inputLost = false): void {
  state.isRecording = false;
  stopTake = null;
  showRecordButton(false);
  const type = takeType(reportedType);
  const imported = importFiles([new File(contents, takeName(type, new Date()), { type })]);
  if (inputLost) void imported.then(([clip]) => setStatus(inputLostText(clip ? clip.duration : null)));
}

/**
 * A take recorded by the host at the live context's rate; resolves once the
 * input delivers. The loss of the input is listened for first: the host may
 * tell it before the page has heard that the take started.
 */
async function startHostTake(): Promise<() => void> {
  let end: ((inputLost: boolean) => void) | null = null;
  let lostEarly = false;
  const unlisten = await listenHost(microphoneLostEvent, () => (end ? end(true) : (lostEarly = true)));
  try {
    await invokeHost('microphone_start', { rate: liveSampleRate() });
  } catch (failure) {
    unlisten?.();
    throw failure;
  }
  let stopping = false;
  end = (inputLost) => {
    if (stopping) return;
    stopping = true;
    unlisten?.();
    invokeHost('microphone_stop').then(
      (take) => finishTake([take as Blob], (take as Blob).type, inputLost),
      // A take the host could not hand over holds nothing: the import reports it.
      () => finishTake([], 'audio/wav', inputLost),
    );
  };
  // Once the press that started the take has shown it recording.
  if (lostEarly) setTimeout(() => end?.(true));
  return () => end?.(false);
}

/** A take recorded by the page's media recorder on the default input, with the platform's own format. */
async function startPageTake(): Promise<() => void> {
  const input = await navigator.mediaDevices.getUserMedia({ audio: true });
  try {
    state.recordedChunks = [];
    const recorder = new MediaRecorder(input);
    state.recorder = recorder;
    recorder.addEventListener('dataavailable', (event) => state.recordedChunks.push(event.data));
    recorder.addEventListener('stop', () => {
      releaseInput(input);
      finishTake(state.recordedChunks, recorder.mimeType);
    });
    recorder.start();
    return () => recorder.stop();
  } catch (failure) {
    releaseInput(input);
    throw failure;
  }
}

/** The Record button: starts a take from the default input, or stops the running one. */
export async function toggleRecording(): Promise<void> {
  if (state.isRecording) {
    stopTake?.();
    return;
  }
  if (awaitingInput) return;
  awaitingInput = true;
  try {
    stopTake = await (inApp ? startHostTake() : startPageTake());
    state.isRecording = true;
    showRecordButton(true);
    setStatus('Recording microphone…');
  } catch {
    state.isRecording = false;
    setStatus(unavailableText);
  } finally {
    awaitingInput = false;
  }
}
