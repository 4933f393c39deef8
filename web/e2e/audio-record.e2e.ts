// Recording from Chromium's fake microphone, which plays a steady tone.
import { expect, test } from '@playwright/test';

test('a recorded take becomes a “Recording …” clip on a new track', async ({ page }) => {
  await page.goto('./');
  const record = page.locator('#record');
  await expect(record).toHaveText('● Record');

  await record.click();
  await expect(page.locator('#status')).toHaveText('Recording microphone…');
  await expect(record).toHaveClass(/\bon\b/);
  expect(await record.innerHTML()).toBe('<span class="ico rec">■</span> Stop Recording');

  // A take needs the microphone to have delivered some audio: let it run for a while.
  await page.waitForTimeout(800);
  await record.click();
  await expect(record).not.toHaveClass(/\bon\b/);
  expect(await record.innerHTML()).toBe('<span class="ico rec">●</span> Record');

  await expect(page.locator('.track')).toHaveCount(1);
  await expect(page.locator('.clip .cliplabel')).toHaveText(/^Recording \S.*$/);
  const duration = await page.locator('.clip').evaluate((el) => parseFloat(el.style.width));
  expect(duration).toBeGreaterThan(0);
});
