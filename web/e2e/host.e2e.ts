// The page inside the desktop host, with a stand-in script bridge injected at
// document start as the shell does: it records every call and answers
// app_info only when the test releases it.
import { expect, test, type Page } from '@playwright/test';
import { expectNoSheet, sheet } from './fixtures/editor';

interface Recorded {
  command: string;
  args: unknown;
  options: unknown;
}

declare global {
  interface Window {
    hostCalls: Recorded[];
    hostListened: string[];
    emitHost(event: string): void;
    releaseAppInfo(answer: unknown): void;
    failAppInfo(message: string): void;
  }
}

async function openInHost(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    let release!: (answer: unknown) => void;
    let fail!: (message: string) => void;
    const appInfo = new Promise((resolve, reject) => ((release = resolve), (fail = reject)));
    window.hostCalls = [];
    window.hostListened = [];
    window.releaseAppInfo = (answer) => release(answer);
    window.failAppInfo = (message) => fail(message);
    window.emitHost = (event) => handlers.get(event)?.({ event, payload: null });
    window.qrvlHost = {
      async invoke(command: string, args?: unknown, options?: unknown) {
        const shown = args instanceof Uint8Array ? { bytes: [...args] } : args;
        window.hostCalls.push({ command, args: shown, options });
        switch (command) {
          case 'app_info':
            return appInfo;
          case 'open_link': {
            const url = (args as { url: string }).url;
            if (url === 'https://www.quorvel.example' || url === 'https://quorvel.example') return null;
            throw 'Only Quorvel links can be opened.';
          }
          case 'save_export': {
            const name = (options as { headers: Record<string, string> }).headers['x-file-name'];
            return `/home/ana/Downloads/${decodeURIComponent(name)}`;
          }
          default:
            throw `Command ${command} not found`;
        }
      },
      async listen(event: string, handler: (e: { event: string; payload: unknown }) => void) {
        window.hostListened.push(event);
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    };
  });
  await page.goto('./');
}

const hostInfo = {
  name: 'QRVL Tembrel',
  short: 'Tembrel',
  code: 'TB',
  version: '1.0.0',
  build: '2',
  site: 'https://www.quorvel.example',
};

async function answerAppInfo(page: Page): Promise<void> {
  await page.evaluate((a) => window.releaseAppInfo(a), hostInfo);
  await page.waitForFunction(() => window.QRVL !== undefined);
}

test('window.QRVL appears only after the app_info answer; the editor works meanwhile with the fallback name', async ({ page }) => {
  await openInHost(page);
  await expect(page.locator('#status')).toHaveText('Ready for your first track');
  expect(await page.evaluate(() => [window.QRVL, window.hostCalls.map((c) => c.command)])).toEqual([undefined, ['app_info']]);
  await page.locator('#rename').click();
  await expect(sheet(page).title).toHaveText('QRVL Tembrel');
  await sheet(page).no.click();

  await answerAppInfo(page);
  const services = await page.evaluate(() => ({ inApp: window.QRVL!.inApp, info: window.QRVL!.info, listened: window.hostListened }));
  expect(services.inApp).toBe(true);
  expect(services.info).toEqual(hostInfo);
  const about = services.listened.indexOf('qrvl://about');
  expect(about).toBeGreaterThanOrEqual(0);
  expect(services.listened.indexOf('qrvl://help')).toBe(about + 1);
});

test('a failed app_info keeps the fallback values and still wires About and Help', async ({ page }) => {
  await openInHost(page);
  await page.evaluate(() => window.failAppInfo('boom'));
  await page.waitForFunction(() => window.QRVL !== undefined);
  await expect(page.locator('.qrvl-toast')).toHaveCount(0);
  expect(await page.evaluate(() => window.QRVL!.info.build)).toBe('1');
  await page.evaluate(() => window.emitHost('qrvl://about'));
  await expect(page.locator('.qrvl-about-ver')).toHaveText('Version 1.0.0 (build 1)');
});

test('the host’s About and Help events open their sheets, even over an open sheet', async ({ page }) => {
  await openInHost(page);
  await answerAppInfo(page);
  await page.evaluate(() => void window.QRVL!.confirm('Still there?'));
  await page.evaluate(() => window.emitHost('qrvl://about'));
  await expect(page.locator('.qrvl-about-ver')).toHaveText('Version 1.0.0 (build 2)');
  await page.evaluate(() => window.emitHost('qrvl://help'));
  await expect(page.locator('.qrvl-sheet.wide .qrvl-sheet-title')).toHaveText('QRVL Tembrel Help');
  await expect(page.locator('.qrvl-overlay')).toHaveCount(3);
  await page.keyboard.press('Escape');
  await expectNoSheet(page);
});

test('links go through open_link: the footer opens the page’s site, the About box the host’s, a refusal shows as a toast', async ({ page }) => {
  await openInHost(page);
  await answerAppInfo(page);
  await page.locator('#siteLink').click();
  await page.evaluate(() => window.QRVL!.openAbout());
  await page.locator('.qrvl-about [data-k="site"]').click();
  await page.evaluate(() => window.QRVL!.openLink('https://elsewhere.example'));
  await expect(page.locator('.qrvl-toast')).toHaveText('Only Quorvel links can be opened.');
  const links = await page.evaluate(() => window.hostCalls.filter((c) => c.command === 'open_link').map((c) => c.args));
  expect(links).toEqual([{ url: 'https://quorvel.example' }, { url: 'https://www.quorvel.example' }, { url: 'https://elsewhere.example' }]);
  expect(page.url()).not.toContain('#');
});

test('saveFile hands the raw bytes and the encoded name to save_export and answers the host’s path', async ({ page }) => {
  await openInHost(page);
  await answerAppInfo(page);
  const path = await page.evaluate(() => window.QRVL!.saveFile(new Blob([new Uint8Array([1, 2, 250])]), 'Mix #1 (é).wav'));
  expect(path).toBe('/home/ana/Downloads/Mix #1 (é).wav');
  const call = await page.evaluate(() => window.hostCalls.find((c) => c.command === 'save_export'));
  expect(call).toEqual({ command: 'save_export', args: { bytes: [1, 2, 250] }, options: { headers: { 'x-file-name': 'Mix%20%231%20(%C3%A9).wav' } } });
});
