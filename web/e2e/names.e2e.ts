// Names the user types end up in markup in many places; each must show as text.
import { expect, test } from '@playwright/test';
import { importTones, openSession } from './fixtures/session';

const hostile = '<img src=x onerror="window.__pwned=1">&amp;';

test('hostile session, track and clip names show literally everywhere and run nothing', async ({ page }) => {
  const errors = await openSession(page);
  page.on('dialog', (d) => void d.dismiss());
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

  // Only the header's own icon is an image, and nothing ran.
  await expect(page.locator('img')).toHaveCount(1);
  expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  expect(errors).toEqual([]);
});
