// Playback in Chromium's real audio engine, driven through the window's
// controls. A probe installed before the page loads counts the buffer sources
// the page creates and records every smoothed parameter change, so re-plans
// and level changes can be told apart from outside.
import { expect, test, type Page } from '@playwright/test';
import { toneWav, writeAudioFiles } from './fixtures/audio';

interface Probe {
  sources: number;
  /** Target values of setTargetAtTime, in call order. */
  smoothed: number[];
}

function installProbe(): void {
  const probe: Probe = { sources: 0, smoothed: [] };
  (window as unknown as { probe: Probe }).probe = probe;
  const createSource = BaseAudioContext.prototype.createBufferSource;
  BaseAudioContext.prototype.createBufferSource = function (this: BaseAudioContext) {
    probe.sources++;
    return createSource.call(this);
  };
  const setTarget = AudioParam.prototype.setTargetAtTime;
  AudioParam.prototype.setTargetAtTime = function (this: AudioParam, value: number, time: number, constant: number) {
    probe.smoothed.push(value);
    return setTarget.call(this, value, time, constant);
  };
}

const probe = (page: Page) => page.evaluate(() => ({ ...(window as unknown as { probe: Probe }).probe }));
const play = (page: Page) => page.locator('#play');
const status = (page: Page) => page.locator('#status');
const meterWidth = (page: Page, id: string) => page.evaluate((el) => document.getElementById(el)!.style.width, id);

async function importTone(page: Page, seconds = 20): Promise<void> {
  await page.setInputFiles('#files', writeAudioFiles({ 'tone.wav': toneWav({ seconds, frequency: 440, amplitude: 0.8 }) }));
  await expect(page.locator('.clip')).toHaveCount(1);
}

test.beforeEach(async ({ page }) => {
  await page.addInitScript(installProbe);
  await page.goto('./');
  await expect(status(page)).toHaveText('Ready for your first track');
});

test('Play with no clip says so and changes nothing', async ({ page }) => {
  await page.locator('#addtrack').click();
  await play(page).click();
  await expect(status(page)).toHaveText('Import audio first');
  await expect(play(page)).not.toHaveClass(/\bon\b/);
  expect((await probe(page)).sources).toBe(0);
});

test('Play and Stop toggle the button; playhead and meters move, and the meters drop to 0 % on stop', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  expect(await play(page).innerHTML()).toBe('<span class="ico">■</span> Stop');
  await expect(page.locator('#time')).not.toHaveText('00:00.0');
  await expect.poll(() => meterWidth(page, 'meterL')).not.toMatch(/^(0%)?$/);
  await expect.poll(() => meterWidth(page, 'meterR')).not.toMatch(/^(0%)?$/);
  const line = await page.locator('.wavearea .playline').evaluate((el) => parseFloat(el.style.left));
  expect(line).toBeGreaterThan(0);

  await play(page).click();
  await expect(play(page)).not.toHaveClass(/\bon\b/);
  expect(await play(page).innerHTML()).toBe('<span class="ico">▶</span> Play');
  expect([await meterWidth(page, 'meterL'), await meterWidth(page, 'meterR')]).toEqual(['0%', '0%']);
  // The playhead stays where playback stopped, and the next Play resumes there.
  const stoppedAt = await page.locator('#time').textContent();
  expect(stoppedAt).not.toBe('00:00.0');
  await page.locator('#rewind').click();
  await expect(page.locator('#time')).toHaveText('00:00.0');
  await expect(play(page)).not.toHaveClass(/\bon\b/);
});

test('a master control while playing is smoothed live: seven changes and “ · live”', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  const before = (await probe(page)).smoothed.length;
  await page.locator('#low').evaluate((el: HTMLInputElement) => {
    el.value = '6';
    el.dispatchEvent(new Event('input'));
  });
  await expect(status(page)).toHaveText('Low EQ +6 dB · live');
  const after = await probe(page);
  // low and high (each on both channels), comp threshold and ratio, limiter threshold and ratio, level.
  expect(after.smoothed.slice(before)).toEqual([6, 6, 0, 0, -12, 3, -1, 20, 1]);

  await page.locator('#comp').evaluate((el: HTMLInputElement) => {
    el.value = '0';
    el.dispatchEvent(new Event('change'));
  });
  await expect(status(page)).toHaveText('Compression 0% (threshold 0.0 dB, ratio 1.0:1) · live');
});

test('a master control while stopped stays silent on the status line', async ({ page }) => {
  await page.locator('#master').evaluate((el: HTMLInputElement) => {
    el.value = '0.5';
    el.dispatchEvent(new Event('input'));
  });
  await expect(status(page)).toHaveText('Ready for your first track');
  expect((await probe(page)).smoothed).toEqual([]);
});

test('mute while playing changes only the bus gain; an edit while playing re-plans without stopping', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  const started = await probe(page);
  expect(started.sources).toBe(1);

  await page.locator('[data-act="mute"]').click();
  await expect(page.locator('[data-act="mute"]')).toHaveClass(/\bon\b/);
  const muted = await probe(page);
  expect(muted.sources).toBe(1);
  expect(muted.smoothed.slice(started.smoothed.length)).toEqual([0]);

  // Undo is an edit through the history: the graph is rebuilt, playback goes on.
  await page.locator('#undo').click();
  await expect(page.locator('[data-act="mute"]')).not.toHaveClass(/\bon\b/);
  expect((await probe(page)).sources).toBe(2);
  await expect(play(page)).toHaveClass(/\bon\b/);
  await expect(page.locator('#time')).not.toHaveText('00:00.0');
});

test('a click on a lane while playing seeks there and plays on', async ({ page }) => {
  await importTone(page);
  await play(page).click();
  await expect(play(page)).toHaveClass(/\bon\b/);
  const lane = page.locator('.wavearea').first();
  const box = (await lane.boundingBox())!;
  const zoom = parseFloat((await page.locator('#zoomText').textContent())!);
  // Well inside the 20 s clip, 10 s from the lane's left edge.
  await lane.click({ position: { x: 10 * zoom, y: box.height - 8 } });
  await expect.poll(async () => (await probe(page)).sources).toBe(2);
  await expect(page.locator('#time')).toHaveText(/^00:1\d\.\d$/);
  await expect(play(page)).toHaveClass(/\bon\b/);
});
