// The automation object, window.__qrvlAudio, driving a whole session in a
// real page: its members in order, feeding buffers in, zoom, the transport,
// the commands and the playback plan.
import { expect, test, type Page } from '@playwright/test';
import { sheet } from './fixtures/editor';
import { ingestTones, openSession, trackCount } from './fixtures/session';

const status = (page: Page) => page.locator('#status');

let errors: string[] = [];
test.beforeEach(async ({ page }) => {
  errors = await openSession(page);
});
test.afterEach(() => {
  expect(errors).toEqual([]);
});

test('publishes its members in order, and a fresh page has no tracks', async ({ page }) => {
  const shape = await page.evaluate(() => {
    const api = window.__qrvlAudio!;
    const kinds = Object.entries(Object.getOwnPropertyDescriptors(api)).map(([name, d]) =>
      d.get ? `${name}: read-only${d.set ? ' and writable' : ''}` : `${name}: ${typeof d.value}`,
    );
    return { kinds, tracks: api.tracks, zoom: api.zoom, playing: api.playing, live: api.liveState(), plan: api.plan() };
  });
  expect(shape).toEqual({
    kinds: [
      'tracks: read-only', 'ingestBuffers: function', 'setZoom: function', 'zoomToFit: function', 'zoom: read-only',
      'paint: function', 'play: function', 'stop: function', 'command: function', 'playing: read-only',
      'liveState: function', 'plan: function',
    ],
    tracks: [],
    zoom: 80,
    playing: false,
    live: null,
    plan: [],
  });
});

test('ingestBuffers adds a track per buffer with its clip at 0, with no undo step, selection or status', async ({ page }) => {
  await page.evaluate(() => window.__qrvlAudio!.command('new-track'));
  await ingestTones(page, [
    { name: 'Kick', seconds: 2 },
    { name: 'Pad', seconds: 3.5, channels: 2 },
  ]);
  const tracks = await page.evaluate(() =>
    window.__qrvlAudio!.tracks.map((t) => [t.name, t.clips.map((c) => [c.name, c.start, c.offset, c.duration, c.gain, c.fadeIn, c.fadeOut])]),
  );
  expect(tracks).toEqual([
    ['Audio 1', []],
    ['Audio 2', [['Kick', 0, 0, 2, 1, 0, 0]]],
    ['Audio 3', [['Pad', 0, 0, 3.5, 1, 0, 0]]],
  ]);
  await expect(page.locator('#trackCount')).toHaveText('3 tracks');
  await expect(page.locator('.clip')).toHaveCount(2);
  await expect(page.locator('.clip.selected')).toHaveCount(0);
  await expect(status(page)).toHaveText('Ready for your first track');
  expect(await page.evaluate(() => window.__qrvlAudio!.zoom)).toBe(80);
  // The one undo step is the empty track's: undoing it goes back before the ingest too.
  await page.evaluate(() => window.__qrvlAudio!.command('undo'));
  expect(await trackCount(page)).toBe(0);
  await page.evaluate(() => window.__qrvlAudio!.command('undo'));
  await expect(status(page)).toHaveText('No edits to undo');
});

test('ingestBuffers with an empty list only renders', async ({ page }) => {
  await ingestTones(page, []);
  expect(await trackCount(page)).toBe(0);
  await expect(page.locator('#tracks .empty')).toHaveCount(1);
});

test('tracks is the editor’s own list: changes through it show at the next render', async ({ page }) => {
  await ingestTones(page, [{ name: 'Kick', seconds: 1 }]);
  const same = await page.evaluate(() => {
    const api = window.__qrvlAudio!;
    const list = api.tracks;
    list[0].name = 'Renamed';
    return list === api.tracks;
  });
  expect(same).toBe(true);
  await expect(page.locator('.trackname')).toHaveText('Audio 1');
  await page.evaluate(() => window.__qrvlAudio!.setZoom(100));
  await expect(page.locator('.trackname')).toHaveText('Renamed');
});

test('setZoom holds the zoom in range and turns what is not a finite number into 80', async ({ page }) => {
  const zooms = await page.evaluate(() => {
    const api = window.__qrvlAudio!;
    return [1000, 0, -5, 12.5, '100', NaN, Infinity, null, undefined, 240, 0.02].map((z) => {
      api.setZoom(z);
      return api.zoom;
    });
  });
  expect(zooms).toEqual([240, 0.02, 0.02, 12.5, 80, 80, 80, 80, 80, 240, 0.02]);
  await page.evaluate(() => window.__qrvlAudio!.setZoom(120));
  await expect(page.locator('#zoomText')).toHaveText('120 px/s');
});

test('zoomToFit reports, before and after the first track', async ({ page }) => {
  await page.evaluate(() => window.__qrvlAudio!.zoomToFit());
  await expect(status(page)).toHaveText('Import audio first, then Zoom to Fit shows the whole file');
  await ingestTones(page, [{ name: 'Long', seconds: 60 }]);
  await page.evaluate(() => window.__qrvlAudio!.zoomToFit());
  await expect(status(page)).toHaveText(/^Zoom to Fit · whole session \(01:00\.0\) in view · /);
  expect(await page.evaluate(() => window.__qrvlAudio!.zoom)).toBeLessThan(80);
});

test('paint draws the tiles near the view', async ({ page }) => {
  await ingestTones(page, [{ name: 'Tone', seconds: 8 }]);
  await page.evaluate(() => window.__qrvlAudio!.paint());
  const painted = await page.locator('canvas.tile').evaluateAll((tiles) =>
    tiles.map((c) => {
      const canvas = c as HTMLCanvasElement;
      const pixels = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      return pixels.some((v, i) => i % 4 === 3 && v > 0);
    }),
  );
  expect(painted.length).toBeGreaterThan(0);
  expect(painted.every(Boolean)).toBe(true);
});

test('play, stop, playing and liveState follow the transport', async ({ page }) => {
  await ingestTones(page, [{ name: 'Tone', seconds: 4 }]);
  await page.evaluate(() => window.__qrvlAudio!.play());
  const during = await page.evaluate(() => [window.__qrvlAudio!.playing, window.__qrvlAudio!.liveState()?.playing]);
  expect(during).toEqual([true, true]);
  await page.evaluate(() => window.__qrvlAudio!.stop());
  const after = await page.evaluate(() => [window.__qrvlAudio!.playing, window.__qrvlAudio!.liveState()?.playing]);
  expect(after).toEqual([false, false]);
  // play toggles: a second call stops.
  await page.evaluate(() => window.__qrvlAudio!.play());
  await page.evaluate(() => window.__qrvlAudio!.play());
  expect(await page.evaluate(() => window.__qrvlAudio!.playing)).toBe(false);
});

test('plan leaves out muted and soloed-out tracks, and starts where asked', async ({ page }) => {
  await ingestTones(page, [
    { name: 'A', seconds: 2 },
    { name: 'B', seconds: 3 },
    { name: 'C', seconds: 4 },
  ]);
  const planned = () => page.evaluate(() => window.__qrvlAudio!.plan().map((e) => e.tid));
  const ids = await page.evaluate(() => window.__qrvlAudio!.tracks.map((t) => t.id));
  expect(await planned()).toEqual(ids);

  await page.locator(`[data-act="mute"][data-id="${ids[0]}"]`).click();
  expect(await planned()).toEqual([ids[1], ids[2]]);
  await page.locator(`[data-act="solo"][data-id="${ids[2]}"]`).click();
  expect(await planned()).toEqual([ids[2]]);

  const fromTwo = await page.evaluate(() => window.__qrvlAudio!.plan(2.5).map((e) => [e.when, e.into, e.length]));
  expect(fromTwo).toEqual([[0, 2.5, 1.5]]);
});

test('command runs the named commands and is not silenced by an open sheet', async ({ page }) => {
  await ingestTones(page, [{ name: 'Kick', seconds: 2 }]);
  await page.locator('#rename').click();
  await expect(page.locator('.qrvl-overlay')).toHaveCount(1);
  await page.evaluate(() => window.__qrvlAudio!.command('new-track'));
  expect(await trackCount(page)).toBe(2);
  await page.evaluate(() => window.__qrvlAudio!.command('snap'));
  await expect(page.locator('#snap')).toHaveText('⌁ Snap: Off');
  await page.evaluate(() => window.__qrvlAudio!.command('no-such-command'));
  await expect(status(page)).toHaveText('Snap off: clips move freely');
  // With the prompt's field focused, undo acts on the field's own typing.
  await sheet(page).field.fill('');
  await sheet(page).field.pressSequentially('Night');
  await page.evaluate(() => window.__qrvlAudio!.command('undo'));
  await expect(sheet(page).field).not.toHaveValue('Night');
  expect(await trackCount(page)).toBe(2);
  await sheet(page).no.click();
  await page.evaluate(() => window.__qrvlAudio!.command('undo'));
  expect(await trackCount(page)).toBe(1);
  await expect(status(page)).toHaveText('Last edit undone');
});

test('command completes only after the track-delete question is answered', async ({ page }) => {
  await ingestTones(page, [{ name: 'Kick', seconds: 2 }]);
  await page.locator('.wavearea').click({ position: { x: 600, y: 10 } });
  const answered = page.evaluate(async () => {
    await window.__qrvlAudio!.command('track-delete');
    return window.__qrvlAudio!.tracks.length;
  });
  await sheet(page).yes.click();
  expect(await answered).toBe(0);
});
