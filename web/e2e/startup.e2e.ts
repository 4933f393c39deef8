import { expect, test } from '@playwright/test';

test('the page loads and its module runs', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto('./');
  await expect(page).toHaveTitle('QRVL Tembrel');
  await expect(page.locator('#app')).toHaveAttribute('data-started', 'true');
  expect(errors).toEqual([]);
});
