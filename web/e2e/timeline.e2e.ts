// The timeline in a real page: the markup contract that pointer editing, the
// play lines and the style sheet rely on, lazy tile painting against the real
// layout, scroll coalescing, and zoom to fit on a container of known width.
import { expect, test, type Page } from '@playwright/test';
import { toneWav, writeAudioFiles } from './fixtures/audio';
import { importTones } from './fixtures/session';

/** Resolves after the page has run its next animation frames. */
async function frames(page: Page, count = 2): Promise<void> {
  await page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  }, count);
}

const tracks = (page: Page) => page.locator('#tracks');

// Several tests decode generated audio first, which is slow on a busy machine.
test.describe.configure({ timeout: 60_000 });

test.beforeEach(async ({ page }) => {
  await page.goto('./');
  await expect(page.locator('#trackCount')).toHaveText('0 tracks');
});

test('a fresh editor shows the empty state at the default zoom', async ({ page }) => {
  await expect(page.locator('#tracks > .empty #emptyImport')).toHaveText('Import Audio Files');
  await expect(page.locator('#zoomText')).toHaveText('80 px/s');
  await expect(page.locator('#zoom')).toHaveValue('883');
});

test('a rendered session keeps the markup contract', async ({ page }) => {
  await importTones(page, {
    'kick.wav': { seconds: 4, frequency: 60 },
    'bass <low>.wav': { seconds: 6, frequency: 110 },
    'pad.wav': { seconds: 12, frequency: 330, channels: 1 },
  });
  await expect(page.locator('#trackCount')).toHaveText('3 tracks');

  const rows = await page.locator('#tracks > .track').evaluateAll((els) =>
    els.map((row) => {
      const head = row.querySelector<HTMLElement>(':scope > .trackhead')!;
      const lane = row.querySelector<HTMLElement>(':scope > .wavearea')!;
      const clip = lane.querySelector<HTMLElement>('.clip')!;
      const buttons = [...head.querySelectorAll<HTMLButtonElement>('.trackctrl > button')];
      return {
        ids: [row.dataset.track, head.dataset.track, lane.dataset.track, clip.dataset.track].every((id) => id === row.dataset.track),
        headTitle: head.title,
        acts: buttons.map((b) => `${b.dataset.act}${b.disabled ? ' disabled' : ''}`),
        buttonIds: buttons.every((b) => b.dataset.id === row.dataset.track),
        hint: head.querySelector('.hint')?.textContent,
        laneHeight: lane.getBoundingClientRect().height,
        clipChildren: [...clip.children].map((c) => c.className),
        label: clip.querySelector('.cliplabel')?.textContent,
        handles: [...clip.querySelectorAll<HTMLElement>('.handle')].map((h) => `${h.dataset.side}: ${h.title}`),
        selected: clip.classList.contains('selected'),
        tsel: row.classList.contains('tsel'),
      };
    }),
  );
  const handles = ['left: Drag to trim the start', 'right: Drag to trim the end'];
  const acts = (up: string, down: string) => ['mute', 'solo', 'addclip', up, down, 'deltrack'];
  expect(rows).toEqual([
    expect.objectContaining({ label: 'kick', acts: acts('up disabled', 'down'), selected: false }),
    expect.objectContaining({ label: 'bass <low>', acts: acts('up', 'down'), selected: false }),
    expect.objectContaining({ label: 'pad', acts: acts('up', 'down disabled'), selected: true }),
  ]);
  for (const row of rows) {
    expect(row).toMatchObject({
      ids: true,
      buttonIds: true,
      headTitle: 'Click to select this track · drag up or down to reorder',
      hint: '1 clips · 100% level',
      laneHeight: 124,
      handles,
      tsel: false,
    });
    expect(row.clipChildren.filter((c) => c === 'tile').length).toBeGreaterThan(0);
    expect(row.clipChildren.filter((c) => c !== 'tile')).toEqual(['cliplabel', 'handle l', 'handle r']);
  }

  // Every tile sits at its clip's lane position plus its own offset, and those in view hold pixels.
  const tiles = await page.locator('canvas.tile').evaluateAll((els) =>
    els.map((t) => {
      const clip = t.closest<HTMLElement>('.clip')!;
      return {
        lx: Number(t.dataset.lx),
        expectedLx: parseFloat(clip.style.left) + Number(t.dataset.x),
        sameIds: t.dataset.clip === clip.dataset.clip && t.dataset.track === clip.dataset.track,
        drawn: t.dataset.drawn,
        pixels: (t as HTMLCanvasElement).width === Number(t.dataset.px),
      };
    }),
  );
  for (const tile of tiles) expect(tile).toEqual({ lx: tile.expectedLx, expectedLx: tile.expectedLx, sameIds: true, drawn: '1', pixels: true });

  // All lanes are as wide as the ruler lane.
  const widths = await page.locator('#rulerLane, .wavearea').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
  expect(new Set(widths).size).toBe(1);

  // A click on the second lane, away from its clip, selects that track and moves the playhead.
  const lane = page.locator('.wavearea').nth(1);
  const box = (await lane.boundingBox())!;
  await page.mouse.click(box.x + box.width - 10, box.y + 5);
  await expect(page.locator('#tracks > .track.tsel')).toHaveCount(1);
  await expect(page.locator('#tracks > .track').nth(1)).toHaveClass(/\btsel\b/);
  await expect(page.locator('.clip.selected .cliplabel')).toHaveText('pad');
  await expect(page.locator('#time')).not.toHaveText('00:00.0');
});

test('overlapping clips on one track carry crossfade stripes over their shared stretch', async ({ page }) => {
  await importTones(page, { 'long.wav': { seconds: 10, frequency: 220 } });
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="addclip"]').click();
  await (await chooser).setFiles(writeAudioFiles({ 'short.wav': toneWav({ seconds: 4, frequency: 440 }) }));
  await expect(page.locator('.clip')).toHaveCount(2, { timeout: 20_000 });
  await expect(page.locator('#tracks > .track')).toHaveCount(1);
  await expect(page.locator('.hint')).toHaveText('2 clips · 100% level');
  const stripes = await page.locator('.xfade').evaluateAll((els) =>
    els.map((s) => ({ title: (s as HTMLElement).title, left: (s as HTMLElement).style.left, clip: s.closest<HTMLElement>('.clip')!.dataset.clip })),
  );
  expect(stripes.map((s) => s.title)).toEqual(['Crossfade 4.00 s', 'Crossfade 4.00 s']);
  expect(stripes.map((s) => s.left)).toEqual(['0px', '0px']);
  expect(new Set(stripes.map((s) => s.clip)).size).toBe(2);
});

test('tiles are painted near the view and released far from it; scrolling keeps its offset across renders', async ({ page }) => {
  // One minute at 240 px/s is 14,400 px: four tiles at ratio 1.
  await importTones(page, { 'minute.wav': { seconds: 60, frequency: 50, channels: 1, sampleRate: 8000 } });
  await page.locator('#zoom').fill('1000');
  await expect(page.locator('#zoomText')).toHaveText('240 px/s');
  const state = () =>
    page.locator('canvas.tile').evaluateAll((els) => els.map((t) => [Number(t.dataset.lx), (t as HTMLCanvasElement).dataset.drawn ?? null, (t as HTMLCanvasElement).width]));
  const clientWidth = await tracks(page).evaluate((el) => el.clientWidth);
  expect(clientWidth + 1600).toBeLessThan(4096);

  expect(await state()).toEqual([
    [0, '1', 4096],
    [4096, null, 300],
    [8192, null, 300],
    [12288, null, 300],
  ]);

  await tracks(page).evaluate((el) => (el.scrollLeft = 9000));
  await frames(page);
  // lo = 9000 − 1810 = 7190, hi = 9000 + clientWidth + 1600
  const far = 9000 + clientWidth + 1600 < 12288;
  expect(await state()).toEqual([
    [0, '0', 0],
    [4096, '1', 4096],
    [8192, '1', 4096],
    [12288, far ? null : '1', far ? 300 : 2112],
  ]);

  await page.locator('[data-act="mute"]').click();
  await expect(page.locator('[data-act="mute"]')).toHaveClass(/\bon\b/);
  expect(await tracks(page).evaluate((el) => el.scrollLeft)).toBe(9000);
  // The render made fresh tiles; the pass inside it painted those near the view again.
  expect((await state()).map(([, drawn]) => drawn)).toEqual([null, '1', '1', far ? null : '1']);
});

test('200 scroll events within one frame cause one painting pass', async ({ page }) => {
  await importTones(page, { 'tone.wav': { seconds: 20, frequency: 100, channels: 1, sampleRate: 8000 } });
  const passes = await tracks(page).evaluate(async (el) => {
    let count = 0;
    const original = el.querySelectorAll.bind(el);
    el.querySelectorAll = ((selector: string) => {
      if (selector === 'canvas.tile') count++;
      return original(selector);
    }) as typeof el.querySelectorAll;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    for (let i = 0; i < 200; i++) el.dispatchEvent(new Event('scroll'));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return count;
  });
  expect(passes).toBe(1);
});

test('zoom to fit on a 1000 px container shows the whole 30 s timeline at 25 px/s', async ({ page }) => {
  await importTones(page, { 'short.wav': { seconds: 12, frequency: 220 } });
  // Size the container so that its inner width, scroll bar and borders aside, is 1000 px.
  const inner = await tracks(page).evaluate((el: HTMLElement) => {
    el.style.flex = 'none';
    el.style.width = '1000px';
    el.style.width = `${1000 + (el.offsetWidth - el.clientWidth)}px`;
    return el.clientWidth;
  });
  expect(inner).toBe(1000);
  await tracks(page).evaluate((el) => (el.scrollLeft = 50));
  await page.locator('#zoomFit').click();
  await expect(page.locator('#status')).toHaveText('Zoom to Fit · whole session (00:30.0) in view · 25 px/s');
  await expect(page.locator('#zoomText')).toHaveText('25 px/s');
  expect(await tracks(page).evaluate((el) => el.scrollLeft)).toBe(0);
  const laneWidths = await page.locator('#rulerLane, .wavearea').evaluateAll((els) => els.map((e) => (e as HTMLElement).style.width));
  expect(laneWidths).toEqual(['785px', '785px']);
  expect(await tracks(page).evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
});

test('every render gives every clip its element and a full row of fresh tiles, painted only within the painting window', async ({ page }) => {
  await page.waitForFunction(() => window.__qrvlAudio !== undefined);
  // 8 tracks of 40 one-minute clips every 50 s: 4,800 px each at 80 px/s, two tiles a clip.
  await page.evaluate(() => {
    const editor = window.__qrvlAudio!;
    const buffer = new AudioBuffer({ length: 60 * 8000, sampleRate: 8000, numberOfChannels: 1 });
    editor.ingestBuffers(Array.from({ length: 8 }, (_, i) => ({ name: `Take ${i}`, buffer })));
    let id = 100_000;
    for (const track of editor.tracks) {
      const [first] = track.clips;
      for (let k = 1; k < 40; k++) track.clips.push({ ...first, id: id++, name: `Take ${k}`, start: k * 50 });
    }
    editor.setZoom(80);
  });
  /** What breaks the contract: a clip without its element or out of order, a tile row not laid out anew, a tile painted outside the window or left unpainted inside it. */
  const faults = () =>
    page.evaluate(() => {
      const editor = window.__qrvlAudio!;
      const container = document.getElementById('tracks')!;
      const lo = container.scrollLeft - 210 - 1600;
      const hi = container.scrollLeft + container.clientWidth + 1600;
      const found: string[] = [];
      const painted = { near: 0, far: 0, released: 0 };
      for (const track of editor.tracks) {
        const lane = container.querySelector(`.wavearea[data-track="${track.id}"]`)!;
        const elements = [...lane.querySelectorAll<HTMLElement>(':scope > .clip')];
        if (elements.map((e) => e.dataset.clip).join() !== track.clips.map((c) => c.id).join()) found.push(`track ${track.id}: clip elements`);
        track.clips.forEach((clip, i) => {
          const tiles = [...(elements[i]?.children ?? [])].filter((c) => c.matches('canvas.tile')) as HTMLCanvasElement[];
          const widthPx = clip.duration * editor.zoom;
          if (tiles.length !== Math.ceil(widthPx / 4096) || tiles.some((t, k) => elements[i].children[k] !== t)) found.push(`clip ${clip.id}: tile row`);
          for (const tile of tiles) {
            const l = Number(tile.dataset.lx);
            const near = l + Number(tile.dataset.w) >= lo && l <= hi;
            if (tile.dataset.drawn === '0') painted.released++;
            if (near) painted.near++;
            else painted.far++;
            const fresh = !tile.hasAttribute('data-drawn') && !tile.hasAttribute('width') && !tile.hasAttribute('height');
            const drawn = tile.dataset.drawn === '1' && tile.width === Number(tile.dataset.px);
            if (near ? !drawn : !fresh) found.push(`clip ${clip.id}: tile at ${l} ${near ? 'not painted' : 'not fresh'}`);
          }
        });
      }
      return { found, painted };
    });

  const first = await faults();
  expect(first.found).toEqual([]);
  expect(first.painted.near).toBeGreaterThan(0);

  // Scrolling paints what comes near and releases what falls behind; the next render starts every tile afresh.
  await tracks(page).evaluate((el) => (el.scrollLeft = 80_000));
  await frames(page);
  expect((await faults()).painted.released).toBeGreaterThan(0);
  await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
  const after = await faults();
  expect(after.found).toEqual([]);
  expect(after.painted.released).toBe(0);
  expect(after.painted.near).toBeGreaterThan(0);
  expect(after.painted.far).toBeGreaterThan(after.painted.near);
});
