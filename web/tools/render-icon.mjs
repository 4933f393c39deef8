// Renders tools/app-icon.svg to public/app-icon.png (512×512, transparent
// corners) with Debian's Chromium: `node tools/render-icon.mjs` in web/.
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const here = new URL('.', import.meta.url);
const svg = readFileSync(new URL('app-icon.svg', here), 'utf8');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
  const page = await browser.newPage({ viewport: { width: 512, height: 512 }, deviceScaleFactor: 1 });
  await page.setContent(`<!doctype html><html><body style="margin:0;background:transparent">${svg}</body></html>`);
  await page.locator('svg').screenshot({ path: new URL('../public/app-icon.png', here).pathname, omitBackground: true });
} finally {
  await browser.close();
}
