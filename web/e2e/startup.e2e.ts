import { expect, test } from '@playwright/test';
import { openEditor } from './fixtures/editor';

test.describe('start-up in a browser', () => {
  test('shows the empty editor, ready for a first track', async ({ page }) => {
    const errors = await openEditor(page);
    await expect(page).toHaveTitle('QRVL Tembrel');
    await expect(page.locator('#status')).toHaveText('Ready for your first track');
    await expect(page.locator('#session')).toHaveText('Untitled Session');
    await expect(page.locator('#trackCount')).toHaveText('0 tracks');
    await expect(page.locator('#zoomText')).toHaveText('80 px/s');
    await expect(page.locator('#time')).toHaveText('00:00.0');
    await expect(page.locator('#snap')).toHaveText('⌁ Snap: On');
    await expect(page.locator('#snap')).toHaveClass('gel on');
    await expect(page.locator('#siteLink')).toHaveText('https://quorvel.example');
    await expect(page.locator('#app > .app > *')).toHaveCount(4);
    expect(errors).toEqual([]);
  });

  test('publishes the app services with the browser values and no host', async ({ page }) => {
    await openEditor(page);
    const services = await page.evaluate(() => ({
      inApp: window.QRVL!.inApp,
      info: window.QRVL!.info,
      members: Object.keys(window.QRVL!),
    }));
    expect(services).toEqual({
      inApp: false,
      info: { name: 'QRVL Tembrel', short: 'Tembrel', code: 'TB', version: '1.0.0', build: '1', site: 'https://quorvel.example' },
      members: ['info', 'inApp', 'openAbout', 'openHelp', 'openLink', 'confirm', 'prompt', 'toast', 'saveFile'],
    });
  });

  test('loads one script and one style sheet from ./assets/ and the icon from ./app-icon.png', async ({ page }) => {
    await openEditor(page);
    const loaded = await page.evaluate(() => ({
      scripts: [...document.querySelectorAll('script')].map((s) => s.getAttribute('src')),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
      mark: (document.querySelector('img.mark') as HTMLImageElement).naturalWidth,
      iconProperty: document.documentElement.style.getPropertyValue('--app-icon'),
    }));
    expect(loaded.scripts).toEqual([expect.stringMatching(/^\.\/assets\/[^/]+\.js$/)]);
    expect(loaded.sheets).toEqual([expect.stringMatching(/^\.\/assets\/[^/]+\.css$/)]);
    expect(loaded.mark).toBe(512);
    expect(loaded.iconProperty).toBe(`url("${new URL('app-icon.png', page.url()).href}")`);
  });
});

test.describe('layout at different window widths', () => {
  const columns = async (page: import('@playwright/test').Page) =>
    page.evaluate(() => {
      const box = (s: string) => {
        const r = document.querySelector(s)!.getBoundingClientRect();
        return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
      };
      return {
        tools: box('.side:not(.right)'),
        main: box('.main'),
        mix: box('.side.right'),
        timeline: box('#tracks'),
        pageScrolls: document.documentElement.scrollHeight > innerHeight,
      };
    });

  test('1450 px: three columns in one window-high row, the timeline taking the free height', async ({ page }) => {
    await page.setViewportSize({ width: 1450, height: 900 });
    await openEditor(page);
    const c = await columns(page);
    expect([c.tools.w, c.mix.w]).toEqual([236, 276]);
    expect(c.main.w).toBe(1450 - 20 - 236 - 276 - 20);
    expect(new Set([c.tools.y, c.main.y, c.mix.y]).size).toBe(1);
    expect(c.timeline.h).toBeGreaterThan(500);
    expect(c.pageScrolls).toBe(false);
  });

  test('1100 px: two columns, the mixer below across the full width in three boxes, the page scrolling', async ({ page }) => {
    await page.setViewportSize({ width: 1100, height: 900 });
    await openEditor(page);
    const c = await columns(page);
    expect(c.tools.w).toBe(210);
    expect(c.timeline.h).toBe(460);
    expect(c.mix.y).toBeGreaterThan(c.main.y + c.main.h);
    expect(c.mix.w).toBe(1100 - 20);
    const boxTops = await page.locator('.side.right .box').evaluateAll((boxes) => boxes.map((b) => Math.round(b.getBoundingClientRect().top)));
    expect(new Set(boxTops).size).toBe(1);
    expect(c.pageScrolls).toBe(true);
  });

  test('740 px: one column, without the tools panel', async ({ page }) => {
    await page.setViewportSize({ width: 740, height: 900 });
    await openEditor(page);
    await expect(page.locator('.side:not(.right)')).toBeHidden();
    const c = await columns(page);
    expect([c.main.w, c.mix.w]).toEqual([720, 720]);
    expect(c.mix.y).toBe(c.main.y + c.main.h + 10);
  });
});
