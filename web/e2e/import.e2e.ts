// Importing generated audio files through the picker, the track header and a
// window-wide drop, as a user does, in Chromium with its real decoder.
import { expect, test, type Page } from '@playwright/test';
import { corruptWav, toneWav, writeAudioFiles } from './fixtures/audio';
import { recordStatus } from './fixtures/session';

const trackNames = (page: Page) => page.locator('#tracks .track .trackname');
const clipLabels = (page: Page) => page.locator('#tracks .clip .cliplabel');
const status = (page: Page) => page.locator('#status');

test.beforeEach(async ({ page }) => {
  await page.goto('./');
  await expect(status(page)).toHaveText('Ready for your first track');
});

test('three files make three tracks, each clip at the playhead, and fit the view', async ({ page }) => {
  const files = writeAudioFiles({
    'kick.wav': toneWav({ seconds: 2, frequency: 60 }),
    'bass.line.wav': toneWav({ seconds: 3, frequency: 110, channels: 1, sampleRate: 22050 }),
    'pad.wav': toneWav({ seconds: 3, frequency: 330, sampleRate: 48000 }),
  });
  await page.setInputFiles('#files', files);
  await expect(trackNames(page)).toHaveText(['Audio 1', 'Audio 2', 'Audio 3']);
  await expect(clipLabels(page)).toHaveText(['kick', 'bass.line', 'pad']);
  await expect(page.locator('#trackCount')).toHaveText('3 tracks');
  // The last clip is selected, and the 30 s timeline was fitted into the lanes' visible width.
  await expect(page.locator('.clip.selected .cliplabel')).toHaveText('pad');
  await expect(page.locator('#zoomText')).not.toHaveText('80 px/s');
  await expect(status(page)).not.toHaveText(/^(Loaded|Decoding)/);
  await expect(page.locator('#files')).toHaveValue('');
});

test('a file that cannot be decoded is reported and skipped; the others go on', async ({ page }) => {
  const seen = await recordStatus(page);
  await page.setInputFiles(
    '#files',
    writeAudioFiles({
      'one.wav': toneWav({ seconds: 1 }),
      'broken.wav': corruptWav(),
      'three.wav': toneWav({ seconds: 1.5, channels: 1 }),
    }),
  );
  await expect(clipLabels(page)).toHaveText(['one', 'three']);
  const texts = await seen();
  const failure = texts.indexOf('Could not decode broken.wav');
  expect(failure).toBeGreaterThan(texts.indexOf('Decoding broken.wav…'));
  expect(texts.indexOf('Decoding three.wav…')).toBeGreaterThan(failure);
  const rate = await page.evaluate(() => new AudioContext().sampleRate / 1000);
  expect(texts).toContain(`Loaded three.wav · 00:01.5 · 1 ch · ${rate} kHz`);
});

test('a track header’s add-clip button imports into that track, at the playhead, in pick order', async ({ page }) => {
  await page.setInputFiles('#files', writeAudioFiles({ 'first.wav': toneWav({ seconds: 1 }) }));
  await expect(clipLabels(page)).toHaveText(['first']);

  const chooser = page.waitForEvent('filechooser');
  await page.locator('.track [data-act="addclip"]').click();
  await (await chooser).setFiles(writeAudioFiles({ 'a.wav': toneWav({ seconds: 1 }), 'b.wav': toneWav({ seconds: 2 }) }));
  await expect(clipLabels(page)).toHaveText(['first', 'a', 'b']);
  await expect(page.locator('.track')).toHaveCount(1);
  // Loaded into a session that held a clip: no zoom to fit, the last "Loaded" text stays.
  await expect(status(page)).toHaveText(/^Loaded b\.wav · 00:02\.0 · 2 ch · [\d.]+ kHz$/);
  await expect(page.locator('#files')).not.toHaveAttribute('data-track');

  // The Import button afterwards aims at new tracks again.
  const next = page.waitForEvent('filechooser');
  await page.locator('#import').click();
  await (await next).setFiles(writeAudioFiles({ 'c.wav': toneWav({ seconds: 1 }) }));
  await expect(trackNames(page)).toHaveText(['Audio 1', 'Audio 2']);
  await expect(page.locator('.track').nth(1).locator('.cliplabel')).toHaveText(['c']);
});

test('an add-clip pick made while an earlier add-clip import still decodes lands on its own track', async ({ page }) => {
  // The page's first decode waits until the test lets it go, so it finishes only after the second press.
  await page.addInitScript(() => {
    const decode = BaseAudioContext.prototype.decodeAudioData;
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const held = window as unknown as { releaseFirstDecode?: () => void };
    BaseAudioContext.prototype.decodeAudioData = function (this: BaseAudioContext, bytes: ArrayBuffer) {
      if (held.releaseFirstDecode) return decode.call(this, bytes);
      held.releaseFirstDecode = release;
      return gate.then(() => decode.call(this, bytes));
    };
  });
  await page.reload();
  await page.locator('#addtrack').click();
  await page.locator('#addtrack').click();
  const addClip = (track: number) => page.locator('.track').nth(track).locator('[data-act="addclip"]');

  const first = page.waitForEvent('filechooser');
  await addClip(0).click();
  await (await first).setFiles(writeAudioFiles({ 'long.wav': toneWav({ seconds: 3 }) }));
  await expect(status(page)).toHaveText('Decoding long.wav…');

  const second = page.waitForEvent('filechooser');
  await addClip(1).click();
  await page.evaluate(() => (window as unknown as { releaseFirstDecode: () => void }).releaseFirstDecode());
  await expect(page.locator('.track').nth(0).locator('.cliplabel')).toHaveText(['long']);
  await (await second).setFiles(writeAudioFiles({ 'short.wav': toneWav({ seconds: 1 }) }));

  await expect(trackNames(page)).toHaveText(['Audio 1', 'Audio 2']);
  await expect(page.locator('.track').nth(1).locator('.cliplabel')).toHaveText(['short']);
  await expect(page.locator('#files')).not.toHaveAttribute('data-track');
});

test('undo right after an import into an empty session leaves no track; redo brings it back', async ({ page }) => {
  await page.setInputFiles('#files', writeAudioFiles({ 'take.wav': toneWav({ seconds: 1 }) }));
  await expect(clipLabels(page)).toHaveText(['take']);
  await page.locator('#undo').click();
  await expect(page.locator('.track')).toHaveCount(0);
  await expect(page.locator('#emptyImport')).toBeVisible();
  await page.locator('#redo').click();
  await expect(clipLabels(page)).toHaveText(['take']);
});

test('files dropped anywhere on the window are imported, unfiltered; a drop without files does nothing', async ({ page }) => {
  const bytes = [...toneWav({ seconds: 1 })];
  const outcome = await page.evaluate(async (wav) => {
    const drop = (transfer: DataTransfer) => {
      const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
      document.querySelector('.side')!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const over = new DragEvent('dragover', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(over);
    const text = new DataTransfer();
    text.setData('text/plain', 'just words');
    const textPrevented = drop(text);
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(wav)], 'dropped.anything'));
    return { overPrevented: over.defaultPrevented, textPrevented, filePrevented: drop(files) };
  }, bytes);
  expect(outcome).toEqual({ overPrevented: true, textPrevented: true, filePrevented: true });
  await expect(clipLabels(page)).toHaveText(['dropped']);
});
