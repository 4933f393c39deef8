// Pointer editing in a real page with real mouse gestures: press to select,
// move with snapping and Option, move onto other tracks, trim with the
// handles, Escape, the click after a drop, and reordering by the headers.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { importTones } from './fixtures/session';

/** Imports stereo tones of the given lengths (seconds), one track each, into an empty session. */
async function importLengths(page: Page, seconds: number[]): Promise<void> {
  await importTones(page, Object.fromEntries(seconds.map((s, i) => [`tone${i + 1}.wav`, { seconds: s }])));
  await expect(page.locator('#status')).toContainText('Zoom to Fit');
}

/** Sets the default zoom, 80 px/s, which the first import's zoom to fit changed. */
async function zoomToDefault(page: Page): Promise<void> {
  await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
  await expect(page.locator('#zoomText')).toHaveText('80 px/s');
}

const status = (page: Page) => page.locator('#status');
const rows = (page: Page) => page.locator('#tracks > .track');
const lane = (page: Page, row: number) => rows(page).nth(row).locator('.wavearea');
const clipIn = (page: Page, row: number) => lane(page, row).locator('.clip').first();

/** The page's zoom, px/s. */
const zoomOf = (page: Page) => page.evaluate(() => window.__qrvlAudio!.zoom);

async function box(locator: Locator) {
  const b = await locator.boundingBox();
  if (!b) throw new Error('not laid out');
  return b;
}

/** A clip's start in seconds, read from its position in its lane. */
async function startOf(page: Page, clip: Locator): Promise<number> {
  const left = await clip.evaluate((el: HTMLElement) => parseFloat(el.style.left));
  return left / (await zoomOf(page));
}

/**
 * Presses at (x, y), moves through the points (relative to the press) and,
 * unless told otherwise, releases there.
 */
async function gesture(page: Page, x: number, y: number, path: [number, number][], release = true): Promise<void> {
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const [dx, dy] of path) await page.mouse.move(x + dx, y + dy, { steps: 4 });
  if (release) await page.mouse.up();
}

/** A point on a clip's body, `intoPx` from its left edge and halfway down. */
async function bodyPoint(clip: Locator, intoPx = 30) {
  const b = await box(clip);
  return { x: b.x + intoPx, y: b.y + b.height / 2 };
}

async function handlePoint(clip: Locator, side: 'left' | 'right') {
  const b = await box(clip.locator(`.handle[data-side="${side}"]`));
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

/** Counts the buffer sources the page creates: each plan of live playback makes new ones. */
function countSources(): void {
  const counter = { sources: 0 };
  (window as unknown as { counter: typeof counter }).counter = counter;
  const create = BaseAudioContext.prototype.createBufferSource;
  BaseAudioContext.prototype.createBufferSource = function (this: BaseAudioContext) {
    counter.sources++;
    return create.call(this);
  };
}

const sources = (page: Page) => page.evaluate(() => (window as unknown as { counter: { sources: number } }).counter.sources);

test.beforeEach(async ({ page }) => {
  await page.addInitScript(countSources);
  await page.goto('./');
  await expect(page.locator('#trackCount')).toHaveText('0 tracks');
});

test.describe('two tracks of 2 s each', () => {
  test.beforeEach(async ({ page }) => {
    await importLengths(page, [2, 2]);
    await zoomToDefault(page);
  });

  test('a press and release within 3 px only selects the clip and its track', async ({ page }) => {
    const before = await status(page).textContent();
    const { x, y } = await bodyPoint(clipIn(page, 0));
    await gesture(page, x, y, [[2, -2]]);
    await expect(clipIn(page, 0)).toHaveClass(/\bselected\b/);
    await expect(clipIn(page, 1)).not.toHaveClass(/\bselected\b/);
    await expect(rows(page).nth(0)).toHaveClass(/\btsel\b/);
    expect(await startOf(page, clipIn(page, 0))).toBe(0);
    await expect(status(page)).toHaveText(before!);
    await expect(page.locator('#time')).toHaveText('00:00.0');
    // No step of its own: Undo takes back the last import.
    await page.locator('#undo').click();
    await expect(page.locator('#trackCount')).toHaveText('1 tracks');
  });

  test('a drag that passes 3 px and comes back commits one undo step', async ({ page }) => {
    const { x, y } = await bodyPoint(clipIn(page, 0));
    await gesture(page, x, y, [[6, 0], [0, 0]]);
    await expect(status(page)).toHaveText('Moved to Audio 1 at 00:00.0 (0.00 s)');
    await page.locator('#undo').click();
    await expect(status(page)).toHaveText('Last edit undone');
    await expect(page.locator('#trackCount')).toHaveText('2 tracks');
    await page.locator('#undo').click();
    await expect(page.locator('#trackCount')).toHaveText('1 tracks');
  });

  // Targets: 0, the playhead at 0, the other clip's edges 0 and 2; grid 0.2 s, radius about 0.1 s.
  for (const [name, raw, alt, want, text] of [
    ['the grid: 1.23 s lands at 1.2 s', 1.23, false, 1.2, /^Move “tone1” → Audio 1 at 00:01\.\d · snapped to grid {2}\(hold ⌥ to move freely\)$/],
    ['the other clip’s end', 1.95, false, 2, /^Move “tone1” → Audio 1 at 00:02\.0 · snapped to edge {2}\(hold/],
    ['nothing while Option is held', 1.23, true, 1.23, /^Move “tone1” → Audio 1 at 00:01\.2 {2}\(hold ⌥ to move freely\)$/],
  ] as const) {
    test(`a move snaps to ${name}`, async ({ page }) => {
      const zoom = await zoomOf(page);
      const { x, y } = await bodyPoint(clipIn(page, 0));
      await gesture(page, x, y, [[10, 0]], false);
      if (alt) await page.keyboard.down('Alt');
      await page.mouse.move(x + raw * zoom, y, { steps: 4 });
      await expect(status(page)).toHaveText(text);
      await page.mouse.up();
      if (alt) await page.keyboard.up('Alt');
      await expect(status(page)).toHaveText(new RegExp(`^Moved to Audio 1 at .* \\(${want.toFixed(2)} s\\)$`));
      expect(await startOf(page, clipIn(page, 0))).toBeCloseTo(want, 2);
    });
  }

  test('a move snaps to the playhead', async ({ page }) => {
    const zoom = await zoomOf(page);
    const ruler = await box(page.locator('#rulerLane'));
    await page.mouse.click(ruler.x + 5 * zoom, ruler.y + ruler.height / 2);
    await expect(page.locator('#time')).toHaveText(/^00:0[45]\./);
    const { x, y } = await bodyPoint(clipIn(page, 0));
    await gesture(page, x, y, [[4.96 * zoom, 0]]);
    await expect(status(page)).toHaveText(/^Moved to Audio 1 at .* \((4\.99|5\.00|5\.01) s\)$/);
    const playhead = await page.locator('#tracks .ruler-play').evaluate((el: HTMLElement) => parseFloat(el.style.left));
    expect(await startOf(page, clipIn(page, 0))).toBeCloseTo(playhead / zoom, 5);
  });

  test('a clip dragged onto another track, and onto its header, lands there sorted', async ({ page }) => {
    const zoom = await zoomOf(page);
    const { x, y } = await bodyPoint(clipIn(page, 0));
    const laneHeight = (await box(lane(page, 0))).height;
    await gesture(page, x, y, [[3 * zoom, laneHeight]], false);
    await expect(status(page)).toHaveText(/^Move “tone1” → Audio 2 at 00:03\.0/);
    await expect(lane(page, 1)).toHaveClass(/\bdroptarget\b/);
    await expect(lane(page, 0)).not.toHaveClass(/\bdroptarget\b/);
    await page.mouse.move(x, y, { steps: 4 });
    await expect(page.locator('#tracks .wavearea.droptarget')).toHaveCount(0);
    const head = await box(rows(page).nth(1).locator('.trackhead'));
    await page.mouse.move(head.x + 20, head.y + head.height / 2, { steps: 4 });
    await expect(status(page)).toHaveText(/^Move “tone1” → Audio 2 at 00:00\.0/);
    await page.mouse.up();

    await expect(status(page)).toHaveText('Moved to Audio 2 at 00:00.0 (0.00 s)');
    await expect(lane(page, 0).locator('.clip')).toHaveCount(0);
    await expect(lane(page, 1).locator('.cliplabel')).toHaveText(['tone1', 'tone2']);
    await expect(lane(page, 1).locator('.clip').first()).toHaveClass(/\bselected\b/);
    await expect(rows(page).nth(1)).toHaveClass(/\btsel\b/);
  });

  test('the handles trim within the source and to no less than 0.05 s', async ({ page }) => {
    const zoom = await zoomOf(page);
    const clip = clipIn(page, 0);
    const right = await handlePoint(clip, 'right');
    await gesture(page, right.x, right.y, [[-zoom, 0], [3 * zoom, 0]], false);
    await expect(status(page)).toHaveText('Trim end · 00:00.0 – 00:02.0 (2.00 s)');
    await page.mouse.move(right.x - 4 * zoom, right.y, { steps: 4 });
    await expect(status(page)).toHaveText('Trim end · 00:00.0 – 00:00.0 (0.05 s)');
    await page.mouse.up();
    await expect(status(page)).toHaveText('Trimmed · 00:00.0 – 00:00.0');
    const width = await clipIn(page, 0).evaluate((el: HTMLElement) => parseFloat(el.style.width));
    expect(width).toBeCloseTo(0.05 * zoom, 3);

    const other = clipIn(page, 1);
    const left = await handlePoint(other, 'left');
    await gesture(page, left.x, left.y, [[-2 * zoom, 0]], false);
    await expect(status(page)).toHaveText('Trim start · 00:00.0 – 00:02.0 (2.00 s)');
    await page.mouse.move(left.x + 4 * zoom, left.y, { steps: 4 });
    await expect(status(page)).toHaveText(/^Trim start · 00:01\.9 – 00:0[12]\.\d \(0\.05 s\)$/);
    await page.mouse.up();
    expect(await startOf(page, clipIn(page, 1))).toBeCloseTo(1.95, 3);
  });

  test('Escape cancels a drag and changes nothing', async ({ page }) => {
    const { x, y } = await bodyPoint(clipIn(page, 0));
    await gesture(page, x, y, [[60, 40]], false);
    await expect(status(page)).toHaveText(/^Move “tone1”/);
    await page.keyboard.press('Escape');
    await expect(status(page)).toHaveText('Drag cancelled');
    expect(await startOf(page, clipIn(page, 0))).toBe(0);
    await page.mouse.move(x + 200, y, { steps: 4 });
    await page.mouse.up();
    await expect(status(page)).toHaveText('Drag cancelled');
    await expect(lane(page, 0).locator('.clip')).toHaveCount(1);
    expect(await startOf(page, clipIn(page, 0))).toBe(0);
    await page.locator('#undo').click();
    await expect(page.locator('#trackCount')).toHaveText('1 tracks');
  });

  test('a move committed during playback is re-planned at once, the preview is not', async ({ page }) => {
    const zoom = await zoomOf(page);
    await page.locator('#play').click();
    await expect(page.locator('#play')).toHaveClass(/\bon\b/);
    const playing = await sources(page);
    expect(playing).toBeGreaterThan(0);
    const { x, y } = await bodyPoint(clipIn(page, 0));
    await gesture(page, x, y, [[10 * zoom, 0]], false);
    await expect(status(page)).toHaveText(/^Move “tone1”/);
    expect(await sources(page)).toBe(playing);
    await page.mouse.up();
    await expect(status(page)).toHaveText(/^Moved to Audio 1 at /);
    expect(await sources(page)).toBeGreaterThan(playing);
    await expect(page.locator('#play')).toHaveClass(/\bon\b/);
  });

  test('the click that follows a drop does not move the playhead', async ({ page }) => {
    const zoom = await zoomOf(page);
    // Trimming the start far past the end leaves the pointer over the empty lane.
    const left = await handlePoint(clipIn(page, 0), 'left');
    await gesture(page, left.x, left.y, [[5 * zoom, 0]]);
    await expect(status(page)).toHaveText(/^Trimmed · /);
    await expect(page.locator('#time')).toHaveText('00:00.0');
    // A plain click there does move it.
    await page.mouse.click(left.x + 5 * zoom, left.y);
    await expect(page.locator('#time')).not.toHaveText('00:00.0');
  });
});

test.describe('header drags', () => {
  test('drag the first of three tracks to the bottom', async ({ page }) => {
    await importLengths(page, [1, 1, 1]);
    const first = await box(rows(page).nth(0).locator('.trackname'));
    const last = await box(rows(page).nth(2));
    const x = first.x + 10;
    const y = first.y + first.height / 2;
    await gesture(page, x, y, [[0, 3], [0, last.y + last.height * 0.6 - y]], false);
    await expect(status(page)).toHaveText('Reorder: drop to place this track at position 3 of 3');
    await expect(rows(page).nth(0)).toHaveClass(/\bhdragging\b/);
    await expect(rows(page).nth(2)).toHaveClass(/\bdrop-after\b/);
    await page.mouse.up();
    await expect(status(page)).toHaveText('Track moved to position 3');
    await expect(page.locator('#tracks .trackname')).toHaveText(['Audio 2', 'Audio 3', 'Audio 1']);
    await expect(rows(page).nth(2)).toHaveClass(/\btsel\b/);
    await expect(page.locator('#tracks .hdragging, #tracks .drop-before, #tracks .drop-after')).toHaveCount(0);
  });

  test('a single track dragged by its header stays and takes no undo step', async ({ page }) => {
    await importLengths(page, [1]);
    const name = await box(rows(page).nth(0).locator('.trackname'));
    await gesture(page, name.x + 10, name.y + 5, [[0, 60]]);
    await expect(status(page)).toHaveText('Reorder: drop to place this track at position 1 of 1');
    await expect(page.locator('#tracks .trackname')).toHaveText(['Audio 1']);
    await page.locator('#undo').click();
    await expect(page.locator('#trackCount')).toHaveText('0 tracks');
  });
});
