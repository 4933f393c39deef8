// Set-up shared by the recording tests: the Record button as the layout
// draws it, and a live context that decodes a take whose bytes read
// "seconds:channels" into audio of that length, anything else not at all.
import { FakeContext, fakeDecoded, useAsLiveContext } from '../audio/fakeAudio';

export function addRecordButton(): HTMLElement {
  document.body.insertAdjacentHTML('beforeend', '<button id="record" class="gel hot"><span class="ico rec">●</span> Record</button>');
  return document.getElementById('record')!;
}

export function useTakeDecodingContext(): FakeContext {
  const ctx = new FakeContext();
  ctx.decode = (bytes) => {
    const [seconds, channels] = new TextDecoder().decode(bytes).split(':').map(Number);
    return seconds > 0 ? fakeDecoded(seconds, channels) : new Error('EncodingError');
  };
  useAsLiveContext(ctx);
  return ctx;
}
