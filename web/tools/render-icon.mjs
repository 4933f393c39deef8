// Renders tools/app-icon.svg with Debian's Chromium (transparent corners):
// to public/app-icon.png (512×512), the icon the page embeds, and to the
// desktop's packaging icons icons/<size>x<size>.png at the repository's
// root. Each size is drawn from the vector, not scaled from a bitmap.
// `node tools/render-icon.mjs` in web/.
import { mkdirSync, readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const here = new URL('.', import.meta.url);
const svg = readFileSync(new URL('app-icon.svg', here), 'utf8');
const packagingSizes = [32, 64, 128, 256, 512];
const iconsDir = new URL('../../icons/', here);

const targets = [
  { size: 512, path: new URL('../public/app-icon.png', here) },
  ...packagingSizes.map((size) => ({ size, path: new URL(`${size}x${size}.png`, iconsDir) })),
];

mkdirSync(iconsDir, { recursive: true });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
  for (const { size, path } of targets) {
    const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
    await page.setContent(
      `<!doctype html><html><body style="margin:0;background:transparent">` +
        `<style>svg { display: block; width: ${size}px; height: ${size}px }</style>${svg}</body></html>`,
    );
    await page.locator('svg').screenshot({ path: path.pathname, omitBackground: true });
    await page.close();
  }
} finally {
  await browser.close();
}
