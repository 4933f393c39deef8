// The editor's shortcut keys through Chromium's real keyboard: what each key
// does, where focus sends it instead, and the silence while a sheet is open.
import { expect, test, type Page } from '@playwright/test';
import { sheet } from './fixtures/editor';
import { clipsOf, importTones, openSession, seek, trackCount } from './fixtures/session';

const status = (page: Page) => page.locator('#status');
const playing = (page: Page) => page.evaluate(() => window.__qrvlAudio!.playing);
const clipCount = async (page: Page) => (await clipsOf(page)).flat().length;

test.beforeEach(async ({ page }) => {
  await openSession(page);
  await importTones(page, { 'Kick.wav': 4 });
  await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
  await seek(page, 2.05);
});

test.afterEach(async ({ page }) => {
  await page.evaluate(() => window.__qrvlAudio!.stop());
});

test('Space toggles playback, on every auto-repeat too', async ({ page }) => {
  await page.keyboard.press('Space');
  expect(await playing(page)).toBe(true);
  await page.keyboard.press('Space');
  expect(await playing(page)).toBe(false);
  // Held down: the first press and two auto-repeats toggle three times.
  await page.keyboard.down('Space');
  await page.keyboard.down('Space');
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  expect(await playing(page)).toBe(true);
});

test('Space on a focused button toggles playback instead of pressing the button', async ({ page }) => {
  await page.locator('#addtrack').focus();
  await page.keyboard.press('Space');
  expect(await playing(page)).toBe(true);
  expect(await trackCount(page)).toBe(1);
});

test.describe('split keys', () => {
  for (const key of ['s', 'Shift+S']) {
    test(`${key} splits the selected clip at the playhead`, async ({ page }) => {
      await page.keyboard.press(key);
      await expect(status(page)).toHaveText('Cut at 00:02.0 · the right half is selected');
      expect(await clipCount(page)).toBe(2);
    });
  }

  for (const key of ['Alt+s', 'Alt+Space', 'Alt+Delete', 'Control+Alt+z']) {
    test(`${key} does nothing in the editor`, async ({ page }) => {
      const before = await status(page).textContent();
      await page.keyboard.press(key);
      expect([await clipCount(page), await playing(page), await status(page).textContent()]).toEqual([1, false, before]);
    });
  }
});

test('Delete removes the selected clip without a question; Backspace then the selected track, asking first', async ({ page }) => {
  await page.keyboard.press('s');
  await page.keyboard.press('Delete');
  await expect(page.locator('.qrvl-overlay')).toHaveCount(0);
  expect(await clipCount(page)).toBe(1);
  // A click in the lane selects the track only.
  await page.locator('.wavearea').click({ position: { x: 250, y: 10 } });
  await page.keyboard.press('Backspace');
  await expect(sheet(page).root.locator('.qrvl-msg')).toHaveText('Delete track “Audio 1” and its 1 clip?');
  await sheet(page).yes.click();
  await expect(status(page)).toHaveText('Track “Audio 1” deleted · Undo brings it back');
  expect(await trackCount(page)).toBe(0);
});

test.describe('undo, redo and duplicate', () => {
  for (const mod of ['Control', 'Meta']) {
    test(`${mod}+Z undoes, ${mod}+Shift+Z redoes, ${mod}+D duplicates`, async ({ page }) => {
      await page.keyboard.press(`${mod}+d`);
      await expect(status(page)).toHaveText('Copy placed right after the original at 00:04.0 · drag it anywhere');
      expect(await clipCount(page)).toBe(2);
      await page.keyboard.press(`${mod}+z`);
      await expect(status(page)).toHaveText('Last edit undone');
      expect(await clipCount(page)).toBe(1);
      await page.keyboard.press(`${mod}+Shift+z`);
      await expect(status(page)).toHaveText('Edit redone');
      expect(await clipCount(page)).toBe(2);
    });
  }
});

test('with a text field focused: S and Space type, Control+Z undoes the typing, Control+D does nothing; the Undo button still acts', async ({ page }) => {
  await page.keyboard.press('s');
  await page.evaluate(() => {
    const field = document.createElement('input');
    field.type = 'text';
    field.id = 'probeField';
    document.querySelector('.side')!.append(field);
  });
  const field = page.locator('#probeField');
  await field.focus();
  await page.keyboard.type('s s');
  await page.keyboard.press('Delete');
  await expect(field).toHaveValue('s s');
  expect([await playing(page), await clipCount(page)]).toEqual([false, 2]);
  await page.keyboard.press('Control+d');
  expect(await clipCount(page)).toBe(2);
  await page.keyboard.press('Control+z');
  await expect(field).toHaveValue('');
  expect(await clipCount(page)).toBe(2);
  await page.locator('#undo').click();
  expect(await clipCount(page)).toBe(1);
});

test('with the Limiter checkbox focused: Space, S and Delete act, Control+D does nothing', async ({ page }) => {
  await page.locator('#limiter').focus();
  await page.keyboard.press('s');
  expect(await clipCount(page)).toBe(2);
  await page.keyboard.press('Control+d');
  expect(await clipCount(page)).toBe(2);
  await page.keyboard.press('Delete');
  expect(await clipCount(page)).toBe(1);
  await page.keyboard.press('Space');
  expect(await playing(page)).toBe(true);
  await expect(page.locator('#limiter')).toBeChecked();
});

test('with a range slider focused: Space, S and Delete act on the editor', async ({ page }) => {
  await page.locator('#zoom').focus();
  await page.keyboard.press('s');
  await page.keyboard.press('Delete');
  await page.keyboard.press('Space');
  expect([await clipCount(page), await playing(page)]).toEqual([1, true]);
});

test('while a sheet is open no shortcut acts, and the prompt’s field keeps its own keys', async ({ page }) => {
  await page.locator('#rename').click();
  const field = sheet(page).field;
  await expect(field).toBeFocused();
  await page.keyboard.press('Control+a');
  await page.keyboard.type('Take s');
  await expect(field).toHaveValue('Take s');
  await page.keyboard.press('Control+z');
  await expect(field).not.toHaveValue('Take s');
  for (const key of ['Space', 'Delete', 'Control+d']) await page.keyboard.press(key);
  await field.evaluate((el) => el.blur());
  for (const key of ['s', 'Space', 'Delete', 'Control+z', 'Control+d']) await page.keyboard.press(key);
  expect([await clipCount(page), await playing(page), await trackCount(page)]).toEqual([1, false, 1]);
  await page.keyboard.press('Escape');
  await expect(page.locator('.qrvl-overlay')).toHaveCount(0);
  await expect(page.locator('#session')).toHaveText('Untitled Session');
});
