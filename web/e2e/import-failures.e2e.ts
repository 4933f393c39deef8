// Damaged, lying and non-audio files handed to the import, through the picker
// and a drop, in Chromium with its real decoder: a file it cannot decode is
// reported and changes nothing, and the editor carries on as before.
import { expect, test, type Page } from '@playwright/test';
import { manifestNote, manifestText } from '../src/io/manifest';
import { toneWav, withHeader, writeAudioFiles } from './fixtures/audio';
import { dropFiles, openSession, recordStatus, sessionRecords } from './fixtures/session';

const status = (page: Page) => page.locator('#status');
const clipLabels = (page: Page) => page.locator('#tracks .clip .cliplabel');

// A quarter second of mono at 44.1 kHz: 11025 frames after the 44-byte header.
const tone = toneWav({ seconds: 0.25, channels: 1 });
const allOnes = 0xffffffff;

// What Save Project writes for a one-clip session.
const savedSession = Buffer.from(
  manifestText({
    name: 'Untitled Session',
    tracks: [
      {
        id: 1,
        name: 'Audio 1',
        color: '#f3a44b',
        mute: false,
        solo: false,
        gain: 1,
        pan: 0,
        clips: [{ id: 2, name: 'keep', start: 0, offset: 0, duration: 1, gain: 1, fadeIn: 0, fadeOut: 0, reverse: false }],
      },
    ],
    note: manifestNote,
  }),
);

const undecodable: { what: string; name: string; bytes: Buffer }[] = [
  { what: 'no bytes at all', name: 'empty.wav', bytes: Buffer.alloc(0) },
  { what: 'a RIFF header cut off inside its format chunk', name: 'cut.wav', bytes: tone.subarray(0, 20) },
  {
    what: 'a RIFF size of 0xFFFFFFFF over a header cut off before its data',
    name: 'huge.wav',
    bytes: withHeader(tone, { riffSize: allOnes }).subarray(0, 40),
  },
  { what: 'a whole header and no frames', name: 'silent.wav', bytes: toneWav({ seconds: 0 }) },
  { what: 'zero channels', name: 'nochannels.wav', bytes: withHeader(tone, { channels: 0 }) },
  { what: 'a zero sample rate', name: 'norate.wav', bytes: withHeader(tone, { sampleRate: 0 }) },
  { what: 'plain text named .wav', name: 'notes.wav', bytes: Buffer.from('Kick on one, snare on three.\n') },
  { what: 'an HTML page', name: 'page.html', bytes: Buffer.from('<!doctype html><title>x</title><img src=x onerror=alert(1)>') },
  { what: 'a saved session manifest', name: 'Untitled Session.quorvel.json', bytes: savedSession },
  { what: 'a saved session manifest named .wav', name: 'Untitled Session.wav', bytes: savedSession },
];

/** Opens the editor holding one clip, "keep", with one more edit undone so that both stacks hold a step. */
async function openWithHistory(page: Page): Promise<string[]> {
  const errors = await openSession(page);
  await page.setInputFiles('#files', writeAudioFiles({ 'keep.wav': tone, 'second.wav': tone }));
  await expect(clipLabels(page)).toHaveText(['keep', 'second']);
  await page.locator('#undo').click();
  await expect(clipLabels(page)).toHaveText(['keep']);
  return errors;
}

for (const { what, name, bytes } of undecodable) {
  test(`${what} is reported and skipped, through the picker and a drop, and changes nothing`, async ({ page }) => {
    const errors = await openWithHistory(page);
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const before = await sessionRecords(page);
    const seen = await recordStatus(page);
    const turn = [`Decoding ${name}…`, `Could not decode ${name}`];

    await page.setInputFiles('#files', writeAudioFiles({ [name]: bytes }));
    await expect.poll(seen).toEqual(turn);
    await expect(page.locator('#files')).toHaveValue('');
    await dropFiles(page, { [name]: bytes });
    await expect.poll(seen).toEqual([...turn, ...turn]);

    expect(await sessionRecords(page)).toEqual(before);
    await expect(page.locator('.clip.selected .cliplabel')).toHaveText('keep');
    // Neither failure took an undo step: the redo survives, and the history is the two imports.
    await page.locator('#redo').click();
    await expect(clipLabels(page)).toHaveText(['keep', 'second']);
    await page.locator('#undo').click();
    await page.locator('#undo').click();
    await expect(page.locator('.track')).toHaveCount(0);
    await page.locator('#undo').click();
    await expect(status(page)).toHaveText('No edits to undo');

    // The next good file imports as usual, on ids the failures did not use.
    await page.setInputFiles('#files', writeAudioFiles({ 'next.wav': tone }));
    await expect(clipLabels(page)).toHaveText(['next']);
    expect(await page.evaluate(() => window.__qrvlAudio!.tracks.map((t) => [t.id, t.clips[0].id]))).toEqual([[5, 6]]);
    expect(errors).toEqual([]);
    expect(dialogs).toEqual([]);
    await expect(page.locator('img')).toHaveCount(1);
  });
}

// The decoder reads what is there, whatever the header's sizes claim; the clip is as long as its frames.
const readable: { what: string; bytes: Buffer; seconds: number }[] = [
  { what: 'a RIFF size of 0xFFFFFFFF over whole data', bytes: withHeader(tone, { riffSize: allOnes }), seconds: 0.25 },
  { what: 'a data size of 0xFFFFFFFF over whole data', bytes: withHeader(tone, { dataSize: allOnes }), seconds: 0.25 },
  {
    what: 'a RIFF size of 0xFFFFFFFF over data cut in half',
    bytes: withHeader(tone, { riffSize: allOnes }).subarray(0, 44 + 11024),
    seconds: 0.125,
  },
  { what: 'data cut off after one frame', bytes: tone.subarray(0, 44 + 2), seconds: 1 / 44100 },
];

test('files whose header sizes lie import the frames they hold', async ({ page }) => {
  const errors = await openSession(page);
  const files = Object.fromEntries(readable.map(({ bytes }, i) => [`lie${i + 1}.wav`, bytes]));
  await page.setInputFiles('#files', writeAudioFiles(files));
  await expect(clipLabels(page)).toHaveText(readable.map((_, i) => `lie${i + 1}`));
  const durations = await page.evaluate(() => window.__qrvlAudio!.tracks.map((t) => t.clips[0].duration));
  durations.forEach((duration, i) => expect(duration, readable[i].what).toBeCloseTo(readable[i].seconds, 4));
  // The one-frame clip, selected as the last one imported, is edited like any other.
  await expect(page.locator('#inspector b').first()).toHaveText('lie4');
  await page.locator('#delclip').click();
  await expect(page.locator('.clip')).toHaveCount(readable.length - 1);
  expect(errors).toEqual([]);
});

test('a bad file among good ones: only it is skipped, first or last, and the view is still fitted', async ({ page }) => {
  const errors = await openSession(page);
  const seen = await recordStatus(page);
  await dropFiles(page, { 'first.wav': Buffer.from('nope'), 'good.wav': tone, 'last.wav': Buffer.alloc(0) });
  await expect(clipLabels(page)).toHaveText(['good']);
  await expect.poll(async () => (await seen()).slice(0, 5)).toEqual([
    'Decoding first.wav…',
    'Could not decode first.wav',
    'Decoding good.wav…',
    expect.stringMatching(/^Loaded good\.wav · 00:00\.2 · 1 ch · [\d.]+ kHz$/),
    'Decoding last.wav…',
  ]);
  // The session was empty, so the fit's text follows the last failure.
  await expect.poll(async () => (await seen()).slice(5)).toEqual(['Could not decode last.wav', expect.stringMatching(/^Zoom to Fit/)]);
  await page.locator('#undo').click();
  await expect(page.locator('.track')).toHaveCount(0);
  await page.locator('#undo').click();
  await expect(status(page)).toHaveText('No edits to undo');
  expect(errors).toEqual([]);
});
