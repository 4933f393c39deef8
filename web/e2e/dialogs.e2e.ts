import { readFileSync } from 'node:fs';
import { expect, test, type Page } from '@playwright/test';
import { expectNoSheet, openEditor, sheet } from './fixtures/editor';

/** Renames through the Rename button; `answer` finishes the sheet. */
async function rename(page: Page, answer: (s: ReturnType<typeof sheet>) => Promise<void>): Promise<void> {
  await page.locator('#rename').click();
  await answer(sheet(page));
  await expectNoSheet(page);
}

/** The session name as the Rename sheet offers it, read without changing it. */
async function currentName(page: Page): Promise<string> {
  await page.locator('#rename').click();
  const value = await sheet(page).field.inputValue();
  await sheet(page).no.click();
  return value;
}

test.describe('Rename', () => {
  test('asks with the current name selected, under the app’s title', async ({ page }) => {
    await openEditor(page);
    await page.locator('#rename').click();
    const s = sheet(page);
    await expect(s.title).toHaveText('QRVL Tembrel');
    await expect(s.root.locator('.qrvl-msg')).toContainText('Session name');
    await expect(s.field).toBeFocused();
    expect(await s.field.evaluate((f: HTMLInputElement) => [f.selectionStart, f.selectionEnd])).toEqual([0, 16]);
    await expect(s.yes).toHaveText('Rename');
    await expect(s.no).toHaveText('Cancel');
  });

  test('its field has the sheet field’s own look, not the generic text field’s', async ({ page }) => {
    await openEditor(page);
    await page.locator('#rename').click();
    const { field } = sheet(page);
    await expect(field).toBeFocused();
    const look = await field.evaluate((f) => {
      const s = getComputedStyle(f);
      const label = f.parentElement!;
      const l = getComputedStyle(label);
      const labelContentPx = label.clientWidth - parseFloat(l.paddingLeft) - parseFloat(l.paddingRight);
      return {
        display: s.display,
        fullWidth: Math.abs(f.getBoundingClientRect().width - labelContentPx) < 0.5,
        margin: s.margin,
        color: s.color,
        font: [s.fontSize, s.lineHeight],
        background: s.backgroundColor,
        border: [s.borderTop, s.borderRight, s.borderBottom, s.borderLeft],
        radius: s.borderRadius,
        padding: s.padding,
        innerShadow: s.boxShadow.includes('inset'),
        focusOutline: [s.outline, s.outlineOffset],
      };
    });
    const black = '1px solid rgb(0, 0, 0)';
    expect(look).toEqual({
      display: 'block',
      fullWidth: true,
      margin: '6px 0px 0px',
      color: 'rgb(238, 242, 251)',
      font: ['13px', '18.2px'],
      background: 'rgb(10, 13, 21)',
      border: [black, black, black, black],
      radius: '12px',
      padding: '9px 12px',
      innerShadow: true,
      focusOutline: ['rgb(57, 200, 255) solid 2px', '1px'],
    });
  });

  const cases: [string, (s: ReturnType<typeof sheet>) => Promise<void>, string][] = [
    ['a new name and Enter', async (s) => s.field.fill('Night Session').then(() => s.field.press('Enter')), 'Night Session'],
    ['blanks only, kept as typed', async (s) => s.field.fill('   ').then(() => s.yes.click()), '   '],
    ['an empty text', async (s) => s.field.fill('').then(() => s.yes.click()), 'Untitled Session'],
    ['Escape', async (s) => s.field.fill('Never mind').then(() => s.field.press('Escape')), 'Untitled Session'],
    ['Cancel', async (s) => s.field.fill('Never mind').then(() => s.no.click()), 'Untitled Session'],
  ];
  for (const [what, answer, name] of cases) {
    test(`answered with ${what}`, async ({ page }) => {
      await openEditor(page);
      await rename(page, answer);
      expect(await currentName(page)).toBe(name);
      await expect(page.locator('#status')).toHaveText('Ready for your first track');
    });
  }

  test('a name holding markup stays text: nothing runs, no element appears', async ({ page }) => {
    await openEditor(page);
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const evil = '<img src=x onerror=alert(1)>"&amp;';
    await rename(page, (s) => s.field.fill(evil).then(() => s.yes.click()));
    expect(await currentName(page)).toBe(evil);
    await page.evaluate(() => window.QRVL!.toast(document.title));
    expect(await page.locator('img:not(.mark)').count()).toBe(0);
    expect(dialogs).toEqual([]);
  });
});

test.describe('confirmation sheet', () => {
  const ask = (page: Page) =>
    page.evaluate(() => {
      const answer = window.QRVL!.confirm('Delete track “Drums” and its 2 clips?', { ok: 'Delete Track', danger: true });
      (window as unknown as { answer: Promise<boolean> }).answer = answer;
    });
  const answer = (page: Page) => page.evaluate(() => (window as unknown as { answer: Promise<boolean> }).answer);

  const ways: [string, (page: Page) => Promise<void>, boolean][] = [
    ['a click on the accept button', (page) => sheet(page).yes.click(), true],
    ['Enter on the focused accept button', (page) => page.keyboard.press('Enter'), true],
    ['Space on the focused accept button', (page) => page.keyboard.press('Space'), true],
    ['a click on Cancel', (page) => sheet(page).no.click(), false],
    ['Escape', (page) => page.keyboard.press('Escape'), false],
  ];
  for (const [way, act, expected] of ways) {
    test(`answers ${expected} through ${way}`, async ({ page }) => {
      await openEditor(page);
      await ask(page);
      await expect(sheet(page).yes).toBeFocused();
      await expect(sheet(page).yes).toHaveClass('qrvl-btn danger');
      await act(page);
      expect(await answer(page)).toBe(expected);
      await expectNoSheet(page);
    });
  }

  test('a click on the darkened backdrop answers nothing', async ({ page }) => {
    await openEditor(page);
    await ask(page);
    await page.mouse.click(5, 5);
    await expect(page.locator('.qrvl-overlay')).toHaveCount(1);
  });
});

test.describe('sheets and the editor’s keys', () => {
  test('one Escape closes every open sheet with null and never reaches the window', async ({ page }) => {
    await openEditor(page);
    await page.evaluate(() => {
      const w = window as unknown as { keys: string[]; answers: Promise<unknown[]> };
      w.keys = [];
      window.addEventListener('keydown', (e) => w.keys.push(e.key));
      w.answers = Promise.all([window.QRVL!.prompt('First', 'a'), window.QRVL!.confirm('Second?')]);
      window.QRVL!.openHelp();
    });
    await expect(page.locator('.qrvl-overlay')).toHaveCount(3);
    await page.keyboard.press('Escape');
    await expectNoSheet(page);
    expect(await page.evaluate(() => (window as unknown as { answers: Promise<unknown[]> }).answers)).toEqual([null, false]);
    expect(await page.evaluate(() => (window as unknown as { keys: string[] }).keys)).toEqual([]);
    await page.keyboard.press('Escape');
    expect(await page.evaluate(() => (window as unknown as { keys: string[] }).keys)).toEqual(['Escape']);
  });

  test('a prompt’s initial value with quotes and markup characters shows literally', async ({ page }) => {
    await openEditor(page);
    const value = `Mix "A" <B> & C's`;
    await page.evaluate((v) => void window.QRVL!.prompt('Session name', v), value);
    await expect(sheet(page).field).toHaveValue(value);
  });
});

test.describe('toast', () => {
  test('shows for 4.2 s; a second toast replaces the text and restarts the time', async ({ page }) => {
    // The clock stands still between steps, so only runFor moves the timer.
    await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
    await openEditor(page);
    await page.clock.pauseAt(new Date('2026-01-01T00:01:00Z'));
    const toastEl = page.locator('.qrvl-toast');
    await page.evaluate(() => window.QRVL!.toast('First'));
    await expect(toastEl).toHaveClass('qrvl-toast show');
    await page.clock.runFor(3000);
    await page.evaluate(() => window.QRVL!.toast('Second'));
    await expect(toastEl).toHaveText('Second');
    await page.clock.runFor(4100);
    await expect(toastEl).toHaveClass('qrvl-toast show');
    await page.clock.runFor(100);
    await expect(toastEl).toHaveClass('qrvl-toast');
    await expect(page.locator('.qrvl-toast')).toHaveCount(1);
  });
});

test.describe('About box and Help sheet in a browser', () => {
  test('About shows the browser’s product information and the icon, and OK closes it', async ({ page }) => {
    await openEditor(page);
    await page.evaluate(() => window.QRVL!.openAbout());
    const about = sheet(page).root.locator('.qrvl-about');
    await expect(about.locator('h2')).toHaveText('QRVL Tembrel');
    await expect(about.locator('.qrvl-about-by')).toHaveText('Tembrel by Quorvel');
    await expect(about.locator('.qrvl-about-ver')).toHaveText('Version 1.0.0 (build 1)');
    await expect(about.locator('[data-k="site"]')).toHaveText('https://quorvel.example');
    const icon = await about.locator('.qrvl-about-icon').evaluate((el) => getComputedStyle(el).backgroundImage);
    expect(icon).toBe(`url("${new URL('app-icon.png', page.url()).href}")`);
    await expect(about.locator(':focus')).toHaveCount(0);
    await sheet(page).ok.click();
    await expectNoSheet(page);
  });

  test('Help shows the six sections of the guide, the closing line, and Done closes it', async ({ page }) => {
    await openEditor(page);
    await page.evaluate(() => window.QRVL!.openHelp());
    const s = sheet(page);
    await expect(s.title).toHaveText('QRVL Tembrel Help');
    await expect(s.root.locator('.qrvl-help h4')).toHaveText([
      'Getting started',
      'Moving clips',
      'Tracks',
      'Mixing while you listen',
      'Undo and Redo',
      'Keyboard',
    ]);
    await expect(s.root.locator('.qrvl-help > p').last()).toHaveText('Tembrel by Quorvel · https://quorvel.example');
    await s.ok.click();
    await expectNoSheet(page);
  });

  test('the site links open the maker’s site in a new tab without an opener', async ({ page, context }) => {
    await context.route('https://quorvel.example/**', (route) => route.fulfill({ body: 'Quorvel' }));
    await openEditor(page);
    for (const open of [
      () => page.locator('#siteLink').click(),
      async () => {
        await page.evaluate(() => window.QRVL!.openAbout());
        await sheet(page).root.locator('[data-k="site"]').click();
      },
    ]) {
      const popup = context.waitForEvent('page');
      await open();
      const tab = await popup;
      await tab.waitForLoadState();
      expect(tab.url()).toBe('https://quorvel.example/');
      expect(await tab.evaluate(() => window.opener)).toBeNull();
      await tab.close();
    }
    expect(page.url()).not.toContain('#');
  });
});

test.describe('saveFile in a browser', () => {
  test('offers the exact bytes as a download and answers "Downloads/" and the name', async ({ page }) => {
    await openEditor(page);
    const bytes = [82, 73, 70, 70, 0, 1, 128, 255, 10, 13];
    const download = page.waitForEvent('download');
    const answer = await page.evaluate(
      (b) => window.QRVL!.saveFile(new Blob([new Uint8Array(b)], { type: 'audio/wav' }), 'Night Mix ✓.wav'),
      bytes,
    );
    expect(answer).toBe('Downloads/Night Mix ✓.wav');
    const file = await download;
    expect(file.suggestedFilename()).toBe('Night Mix ✓.wav');
    expect([...readFileSync((await file.path())!)]).toEqual(bytes);
  });
});
