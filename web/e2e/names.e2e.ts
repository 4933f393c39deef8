// Names the user types end up in markup in many places; each must show as text.
import { expect, test, type Page } from '@playwright/test';
import { corruptWav, toneWav, writeAudioFiles } from './fixtures/audio';
import { importTones, openSession, recordStatus } from './fixtures/session';

const hostile = '<img src=x onerror="window.__pwned=1">&amp;';

/** Opens the editor, collecting page errors and the messages of any alert, confirm or prompt. */
async function openWatched(page: Page): Promise<{ errors: string[]; dialogs: string[] }> {
  const errors = await openSession(page);
  const dialogs: string[] = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  return { errors, dialogs };
}

/** Only the header's own icon is an image, and no markup ran. */
async function expectNothingRan(page: Page, watched: { errors: string[]; dialogs: string[] }): Promise<void> {
  await expect(page.locator('img')).toHaveCount(1);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  expect(watched).toEqual({ errors: [], dialogs: [] });
}

test('hostile session, track and clip names show literally everywhere and run nothing', async ({ page }) => {
  const watched = await openWatched(page);
  await importTones(page, { [`${hostile}.wav`]: 2, 'other.wav': 1 });

  // The first track: select it through its header, then rename it in the mixer.
  await page.locator('.trackhead').first().click({ position: { x: 20, y: 10 } });
  await page.locator('#trackName').fill(hostile);
  await page.locator('#trackName').press('Enter');
  await page.locator('#rename').click();
  await page.locator('.qrvl-input').fill(hostile);
  await page.locator('.qrvl-sheet [data-k="yes"]').click();

  // Select the hostile clip so the inspector shows it with its track.
  await page.locator('.clip').first().click();
  await expect(page.locator('#session')).toHaveText(hostile);
  await expect(page.locator('.trackname').first()).toHaveText(hostile);
  await expect(page.locator('.cliplabel').first()).toHaveText(hostile);
  await expect(page.locator('#inspector b').first()).toHaveText(hostile);
  await expect(page.locator('#inspector b').nth(1)).toHaveText(hostile);
  await page.locator('.trackhead').nth(1).click({ position: { x: 20, y: 10 } });
  await expect(page.locator('#swapWith option').first()).toHaveText(hostile);

  // The question before deleting the track quotes its name.
  await page.locator('.track').first().locator('[data-act="deltrack"]').click();
  await expect(page.locator('.qrvl-sheet .qrvl-msg')).toHaveText(`Delete track “${hostile}” and its 1 clip?`);
  await expectNothingRan(page, watched);
  await page.locator('.qrvl-sheet [data-k="no"]').click();
  await expect(page.locator('.trackname').first()).toHaveText(hostile);
});

test('hostile file names show literally on the status line, decoded or not', async ({ page }) => {
  const watched = await openWatched(page);
  await importTones(page, { 'first.wav': 1 });
  const seen = await recordStatus(page);
  const alerting = '<img src=x onerror=alert(1)>.wav';
  await page.setInputFiles('#files', writeAudioFiles({ [`${hostile}.wav`]: toneWav({ seconds: 2, channels: 1 }) }));
  await expect(page.locator('.cliplabel').last()).toHaveText(hostile);
  await page.setInputFiles('#files', writeAudioFiles({ [alerting]: corruptWav() }));
  const kHz = await page.evaluate(() => new AudioContext().sampleRate / 1000);
  await expect.poll(seen).toEqual([
    `Decoding ${hostile}.wav…`,
    `Loaded ${hostile}.wav · 00:02.0 · 1 ch · ${kHz} kHz`,
    `Decoding ${alerting}…`,
    `Could not decode ${alerting}`,
  ]);
  await expectNothingRan(page, watched);
});
