// Microphone takes: the Record button's cycle (idle → waiting for the input →
// recording → stopping → idle) and the hand-over of each take to the import.
// One input and one recorder at a time: a press while access is still being
// asked for is ignored, and an input granted to a recorder that cannot start
// is released at once, so the microphone is never left open unused.
import { state } from '../editor/state';
import { setStatus, showToggleButton } from '../editor/status';
import { importFiles } from './import';

const unavailableText = 'Microphone permission denied or unavailable';

/** True while a Record press waits for access to the input. */
let awaitingInput = false;

/** The take's type: the recorder's, in lower case, or WebM when it names none. */
export function takeType(recorderType: string): string {
  return recorderType ? recorderType.toLowerCase() : 'audio/webm';
}

/** "Recording " + the local time of day + ".m4a" for MPEG-4 audio, else ".webm". */
export function takeName(type: string, at: Date): string {
  const extension = /mp4|m4a|aac/.test(type) ? '.m4a' : '.webm';
  return `Recording ${at.toLocaleTimeString()}${extension}`;
}

function showRecordButton(recording: boolean): void {
  showToggleButton('record', 'ico rec', recording ? '■' : '●', recording ? ' Stop Recording' : ' Record', recording);
}

function releaseInput(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** The recorder has stopped: back to idle, free the microphone, import the take. */
function finishTake(recorder: MediaRecorder, stream: MediaStream): void {
  state.isRecording = false;
  showRecordButton(false);
  releaseInput(stream);
  const type = takeType(recorder.mimeType);
  const take = new File(state.recordedChunks, takeName(type, new Date()), { type });
  void importFiles([take]);
}

/** The Record button: starts a take from the default input, or stops the running one. */
export async function toggleRecording(): Promise<void> {
  if (state.isRecording) {
    state.recorder?.stop();
    return;
  }
  if (awaitingInput) return;
  awaitingInput = true;
  let stream: MediaStream | null = null;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const input = stream;
    state.recordedChunks = [];
    const recorder = new MediaRecorder(input);
    state.recorder = recorder;
    recorder.addEventListener('dataavailable', (event) => state.recordedChunks.push(event.data));
    recorder.addEventListener('stop', () => finishTake(recorder, input));
    recorder.start();
    state.isRecording = true;
    showRecordButton(true);
    setStatus('Recording microphone…');
  } catch {
    if (stream) releaseInput(stream);
    state.isRecording = false;
    setStatus(unavailableText);
  } finally {
    awaitingInput = false;
  }
}
