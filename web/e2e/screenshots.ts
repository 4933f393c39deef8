// Takes the window's screenshots: the full window, the two narrow layouts,
// the About box and the Help sheet. With import working, a few tones are
// loaded first so the timeline, panels and meters show real content.
import { test, type Page } from '@playwright/test';
import { toneWav, writeAudioFiles } from './fixtures/audio';

const out = 'test-results/screenshots';

async function openEditor(page: Page): Promise<void> {
  await page.goto('./');
  await page.waitForFunction(() => window.QRVL !== undefined);
  const files = writeAudioFiles({
    'Drums.wav': toneWav({ seconds: 8, frequency: 110, amplitude: 0.8 }),
    'Bass line.wav': toneWav({ seconds: 12, frequency: 55, amplitude: 0.6 }),
    'Lead vocal take 3.wav': toneWav({ seconds: 6, frequency: 660, amplitude: 0.4 }),
  });
  await page.setInputFiles('#files', files);
  // Import decodes asynchronously; give the timeline a frame to settle.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

for (const width of [1450, 1100, 740]) {
  test(`window ${width} px`, async ({ page }) => {
    await page.setViewportSize({ width, height: 900 });
    await openEditor(page);
    await page.screenshot({ path: `${out}/window-${width}.png`, fullPage: width < 1180 });
  });
}

test('about box', async ({ page }) => {
  await openEditor(page);
  await page.evaluate(() => window.QRVL?.openAbout());
  await page.screenshot({ path: `${out}/about.png` });
});

test('help sheet', async ({ page }) => {
  await openEditor(page);
  await page.evaluate(() => window.QRVL?.openHelp());
  await page.screenshot({ path: `${out}/help.png` });
});

test('sheets and toast', async ({ page }) => {
  await openEditor(page);
  await page.evaluate(() => {
    void window.QRVL?.prompt('Session name', 'Untitled Session', { ok: 'Rename' });
    window.QRVL?.toast('Only Quorvel links can be opened.');
  });
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${out}/prompt-toast.png` });
});

test('rename prompt', async ({ page }) => {
  await openEditor(page);
  await page.locator('#rename').click();
  await page.locator('.qrvl-input:focus').waitFor();
  await page.locator('.qrvl-sheet').screenshot({ path: `${out}/rename.png` });
});
