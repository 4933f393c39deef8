// The Clip Inspector and the Track Mixer in a real page: what they show, one
// undo step per gesture with real pointer drags and key presses, the platform's
// own slider limits, the delete question, and level changes heard during
// playback (the parameter log of the automation object) without a re-plan.
import { expect, test, type Page } from '@playwright/test';
import { sheet } from './fixtures/editor';
import { importTones } from './fixtures/session';

/** Counts the buffer sources the page creates: every re-plan makes new ones. */
function installSourceCount(): void {
  const counter = window as unknown as { sources: number };
  counter.sources = 0;
  const createSource = BaseAudioContext.prototype.createBufferSource;
  BaseAudioContext.prototype.createBufferSource = function (this: BaseAudioContext) {
    counter.sources++;
    return createSource.call(this);
  };
}

const sourceCount = (page: Page) => page.evaluate(() => (window as unknown as { sources: number }).sources);
const status = (page: Page) => page.locator('#status');
const inspector = (page: Page) => page.locator('#inspector');
const mixer = (page: Page) => page.locator('#trackInspector');
const noClipText = 'Select a waveform clip to edit its gain, position and fades.';
const noTrackText = 'Click a track header (or a clip) to select a track.';

/** One mono tone of the given length on one track, selected. */
const importTone = (page: Page, seconds: number) =>
  importTones(page, { 'tone.wav': { seconds, frequency: 220, channels: 1 } });

/** The session's first clip and its track, as the records hold them. */
const firstClip = (page: Page) =>
  page.evaluate(() => {
    const track = window.__qrvlAudio!.tracks[0];
    const { id, start, gain } = track.clips[0];
    return { tid: track.id, id, start, gain, pan: track.pan };
  });

/** The labels and values of the parameter log's latest entries while playing. */
const liveLog = (page: Page) =>
  page.evaluate(() => window.__qrvlAudio!.liveState()!.log.filter((e) => e.playing).map((e) => `${e.label} ${e.value}`));

/**
 * Presses a slider's thumb, moves it in several steps to the given fraction of
 * its travel (beyond 0..1 goes past the ends) and releases it: one real gesture.
 */
async function dragSlider(page: Page, id: string, to: number): Promise<void> {
  const slider = page.locator(`#${id}`);
  const [min, max, value] = await slider.evaluate((el: HTMLInputElement) => [Number(el.min), Number(el.max), Number(el.value)]);
  const box = (await slider.boundingBox())!;
  const thumbPx = 18;
  const xAt = (fraction: number) => box.x + thumbPx / 2 + (box.width - thumbPx) * fraction;
  const y = box.y + box.height / 2;
  await page.mouse.move(xAt((value - min) / (max - min)), y);
  await page.mouse.down();
  await page.mouse.move(xAt(to), y, { steps: 6 });
  await page.mouse.up();
}

/** Clicks Undo the given number of times, then checks that nothing was left to undo. */
async function undoAll(page: Page, steps: number): Promise<void> {
  for (let i = 0; i < steps; i++) await page.locator('#undo').click();
  await expect(status(page)).not.toHaveText('No edits to undo');
  await page.locator('#undo').click();
  await expect(status(page)).toHaveText('No edits to undo');
}

test.beforeEach(async ({ page }) => {
  await page.addInitScript(installSourceCount);
  await page.goto('./');
  await expect(status(page)).toHaveText('Ready for your first track');
});

test('the panels show their empty texts, then the clip with its own track and the mixer on the selected track', async ({ page }) => {
  await expect(inspector(page)).toHaveText(noClipText);
  await expect(mixer(page)).toHaveText(noTrackText);

  await importTones(page, { 'first.wav': { seconds: 2 }, 'second <b>.wav': { seconds: 3 } });
  // The last import is selected: the mixer follows its track.
  await expect(inspector(page).locator('b')).toHaveText(['second <b>', 'Audio 2']);
  await expect(inspector(page).locator('b').first()).toHaveAttribute('title', 'second <b>');
  await expect(page.locator('#trackName')).toHaveValue('Audio 2');
  await expect(page.locator('#swapWith option')).toHaveText(['Audio 1']);

  // Clicking a clip selects it and its track.
  await page.locator('.clip').first().click();
  await expect(inspector(page).locator('b')).toHaveText(['first', 'Audio 1']);
  await expect(page.locator('#trackName')).toHaveValue('Audio 1');
  await expect(page.locator('#swapWith option')).toHaveText(['Audio 2']);

  // A lane click selects the other track; the clip stays selected on its own.
  const lanes = page.locator('.wavearea[data-track]');
  await lanes.nth(1).click({ position: { x: 400, y: 10 } });
  await expect(page.locator('#trackName')).toHaveValue('Audio 2');
  await expect(inspector(page).locator('b')).toHaveText(['first', 'Audio 1']);

  // A header click keeps only a clip of its own track selected.
  const headers = page.locator('.trackhead .trackname');
  await headers.nth(0).click();
  await expect(page.locator('#trackName')).toHaveValue('Audio 1');
  await expect(inspector(page).locator('b')).toHaveText(['first', 'Audio 1']);
  await headers.nth(1).click();
  await expect(page.locator('#trackName')).toHaveValue('Audio 2');
  await expect(inspector(page)).toHaveText(noClipText);
});

test('a one-track session has no swap row, and Move Up and Move Down do nothing', async ({ page }) => {
  await importTone(page, 2);
  await expect(page.locator('#swapWith')).toHaveCount(0);
  await expect(mixer(page).locator('.trackops button')).toHaveText(['▲ Move Up', '▼ Move Down']);
  await page.locator('#tUp').click();
  await page.locator('#tDown').click();
  await expect(page.locator('#trackName')).toHaveValue('Audio 1');
  await undoAll(page, 1);
});

test('Start 2.5 and Enter moves the clip to 2.5 s in one undo step; −3 and an empty entry give 0', async ({ page }) => {
  await importTone(page, 4);
  const start = page.locator('#clipStart');
  await start.fill('2.5');
  await start.press('Enter');
  await expect(page.locator('#clipStart')).toHaveValue('2.50');
  expect((await firstClip(page)).start).toBe(2.5);

  for (const entry of ['-3', '']) {
    await page.locator('#clipStart').fill(entry);
    await page.locator('#clipStart').press('Enter');
    await expect(page.locator('#clipStart')).toHaveValue('0.00');
    expect((await firstClip(page)).start).toBe(0);
    await page.locator('#undo').click();
    await expect(page.locator('#clipStart')).toHaveValue('2.50');
  }

  await page.locator('#undo').click();
  await expect(page.locator('#clipStart')).toHaveValue('0.00');
  // The only step left is the import's.
  await undoAll(page, 1);
  await expect(page.locator('.clip')).toHaveCount(0);
});

test('a volume drag from press to release is one undo step, and undo restores the value', async ({ page }) => {
  await importTone(page, 2);
  const hint = page.locator('.trackhead .hint');
  await expect(hint).toHaveText('1 clips · 100% level');
  await dragSlider(page, 'trackGain', 0.8);
  await expect(hint).toHaveText(/^1 clips · 1[56]\d% level$/);
  const raised = Number(await page.locator('#trackGain').inputValue());
  expect(raised).toBeGreaterThan(1.5);

  await page.locator('#undo').click();
  await expect(hint).toHaveText('1 clips · 100% level');
  await expect(page.locator('#trackGain')).toHaveValue('1');
  await undoAll(page, 1);
});

test('a fade slider stops at the clip’s length, and both fades of a 2 s clip can be 1.5 s', async ({ page }) => {
  await importTone(page, 2);
  await dragSlider(page, 'fadeIn', 1.6);
  await expect(page.locator('#fadeIn')).toHaveValue('2');
  await page.locator('#fadeIn').press('ArrowRight');
  await expect(page.locator('#fadeIn')).toHaveValue('2');

  // Every key step is a gesture of its own, and each rebuild leaves the slider at its record.
  for (let i = 0; i < 10; i++) await page.locator('#fadeIn').press('ArrowLeft');
  await page.locator('#fadeOut').press('End');
  for (let i = 0; i < 10; i++) await page.locator('#fadeOut').press('ArrowLeft');
  await expect(page.locator('#fadeIn')).toHaveValue('1.5');
  await expect(page.locator('#fadeOut')).toHaveValue('1.5');

  await page.locator('#undo').click();
  await expect(page.locator('#fadeOut')).toHaveValue('1.55');
  await expect(page.locator('#fadeIn')).toHaveValue('1.5');
});

test('the Undo button undoes the session edit while the track name field has focus', async ({ page }) => {
  await importTone(page, 4);
  await page.locator('#clipStart').fill('2.5');
  await page.locator('#clipStart').press('Enter');
  await expect(page.locator('#clipStart')).toHaveValue('2.50');
  await page.locator('#trackName').focus();
  await page.locator('#undo').click();
  await expect(page.locator('#clipStart')).toHaveValue('0.00');
  await expect(page.locator('#trackName')).toHaveValue('Audio 1');
});

test('a track name is committed with Enter; an empty one keeps the name and still takes a step', async ({ page }) => {
  await importTone(page, 2);
  await page.locator('#trackName').fill('Lead <vox>');
  await page.locator('#trackName').press('Enter');
  await expect(page.locator('.trackhead .trackname')).toHaveText('Lead <vox>');

  await page.locator('#trackName').fill('');
  await page.locator('#trackName').press('Enter');
  await expect(page.locator('#trackName')).toHaveValue('Lead <vox>');
  await expect(page.locator('.trackhead .trackname')).toHaveText('Lead <vox>');

  await page.locator('#undo').click();
  await expect(page.locator('#trackName')).toHaveValue('Lead <vox>');
  await page.locator('#undo').click();
  await expect(page.locator('#trackName')).toHaveValue('Audio 1');
  await undoAll(page, 1);
});

test('the delete question: declining changes nothing, accepting removes the clip and keeps its track selected', async ({ page }) => {
  await importTone(page, 2);
  await page.locator('.wavearea').click({ position: { x: 400, y: 10 } });
  await expect(page.locator('.track.tsel')).toHaveCount(1);
  await expect(status(page)).not.toHaveText('');
  const before = await status(page).textContent();

  await page.locator('#deleteClip').click();
  await expect(sheet(page).root).toContainText('Delete selected clip?');
  await expect(sheet(page).yes).toHaveText('Delete');
  await sheet(page).no.click();
  await expect(page.locator('.clip')).toHaveCount(1);
  await expect(inspector(page).locator('b').first()).toHaveText('tone');

  await page.locator('#deleteClip').click();
  await sheet(page).yes.click();
  await expect(page.locator('.clip')).toHaveCount(0);
  await expect(inspector(page)).toHaveText(noClipText);
  await expect(page.locator('#trackName')).toHaveValue('Audio 1');
  await expect(page.locator('.track.tsel')).toHaveCount(1);
  await expect(status(page)).toHaveText(before!);

  // Undo brings the clip back; the declined question took no step, so the import's is next.
  await page.locator('#undo').click();
  await expect(page.locator('.clip')).toHaveCount(1);
  await undoAll(page, 1);
});

test.describe('during playback', () => {
  async function playTone(page: Page): Promise<void> {
    await importTone(page, 12);
    await page.locator('#play').click();
    await expect(page.locator('#play')).toHaveClass(/\bon\b/);
  }

  test('clip gain and pan drags are smoothed at once without a re-plan, each one undo step', async ({ page }) => {
    await playTone(page);
    const { tid, id } = await firstClip(page);
    const sources = await sourceCount(page);

    await dragSlider(page, 'clipGain', 0.25);
    const { gain } = await firstClip(page);
    expect(gain).toBeLessThan(0.6);
    await expect(page.locator('#clipGain')).toHaveValue(String(gain));
    const gainLog = await liveLog(page);
    expect(gainLog.length).toBeGreaterThan(2);
    expect(new Set(gainLog.map((entry) => entry.split(' ').slice(0, 3).join(' ')))).toEqual(new Set([`clip ${id} gain`]));
    expect(gainLog.at(-1)).toBe(`clip ${id} gain ${gain}`);

    await dragSlider(page, 'trackPan', 0.9);
    const { pan } = await firstClip(page);
    expect(pan).toBeGreaterThan(0.7);
    expect((await liveLog(page)).slice(-2)).toEqual([`track ${tid} pan ${pan}`, `track ${tid} pan ${pan}`]);
    expect(await sourceCount(page)).toBe(sources);

    await page.locator('#play').click();
    await page.locator('#undo').click();
    await expect(page.locator('#trackPan')).toHaveValue('0');
    await expect(page.locator('#clipGain')).toHaveValue(String(gain));
    await page.locator('#undo').click();
    await expect(page.locator('#clipGain')).toHaveValue('1');
    await undoAll(page, 1);
  });

  test('raising a muted track’s volume changes its hint but keeps it silent', async ({ page }) => {
    await playTone(page);
    await page.locator('[data-act="mute"]').click();
    await expect(page.locator('[data-act="mute"]')).toHaveClass(/\bon\b/);
    const { tid } = await firstClip(page);
    const sources = await sourceCount(page);
    await dragSlider(page, 'trackGain', 0.9);
    await expect(page.locator('.trackhead .hint')).toHaveText(/^1 clips · 1[6-9]\d% level$/);
    expect(await sourceCount(page)).toBe(sources);
    const levels = await liveLog(page);
    expect(levels.length).toBeGreaterThan(2);
    expect(new Set(levels)).toEqual(new Set([`track ${tid} level 0`]));
  });
});

test("the swap list shows the well's colours under Chromium's own arrow, and each mixer row shares its width equally", async ({ page }) => {
  await page.evaluate(async () => {
    await window.__qrvlAudio!.command('new-track');
    await window.__qrvlAudio!.command('new-track');
  });
  const look = await page.locator('#swapWith').evaluate((el) => {
    const s = getComputedStyle(el);
    return [s.appearance, s.backgroundColor, s.backgroundImage, s.color, s.border, s.borderRadius, s.padding];
  });
  expect(look).toEqual(['auto', 'rgb(10, 13, 21)', 'none', 'rgb(238, 242, 251)', '1px solid rgb(0, 0, 0)', '12px', '6px 8px']);
  const widths = await page.evaluate(() =>
    ['tUp', 'tDown', 'swapWith', 'tSwap'].map((id) => document.getElementById(id)!.getBoundingClientRect().width),
  );
  expect(widths.map((w) => w - widths[0])).toEqual([0, 0, 0, 0]);
});
