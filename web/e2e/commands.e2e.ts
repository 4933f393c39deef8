// The command layer in a real page: the clip and track buttons with their
// status texts, and the host's menu commands and zoom events through a
// stand-in script bridge injected before the page loads.
import { expect, test, type Page } from '@playwright/test';
import { clipsOf, importTones, openSession, seek, trackCount } from './fixtures/session';

const status = (page: Page) => page.locator('#status');

test.describe('buttons', () => {
  test.beforeEach(async ({ page }) => {
    await openSession(page);
  });

  test('with no clip selected: Split and Trim show nothing, Duplicate and Delete Clip refuse', async ({ page }) => {
    await page.locator('#addtrack').click();
    await expect(page.locator('#trackCount')).toHaveText('1 tracks');
    await page.locator('#split').click();
    await page.locator('#trim').click();
    await expect(status(page)).toHaveText('Ready for your first track');
    await page.locator('#duplicate').click();
    await expect(status(page)).toHaveText('Select a clip to duplicate');
    await page.locator('#delclip').click();
    await expect(status(page)).toHaveText('Select a clip first');
    expect(await trackCount(page)).toBe(1);
  });

  test.describe('on an imported clip, selected, 4 s long at zoom 80', () => {
    test.beforeEach(async ({ page }) => {
      await importTones(page, { 'Kick.wav': 4 });
      await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
    });

    test('Split refuses 0.05 s from the clip start, and cuts inside it, selecting the right half', async ({ page }) => {
      await seek(page, 0.03);
      await page.locator('#split').click();
      await expect(status(page)).toHaveText('Place the playhead inside the selected clip');
      await seek(page, 1.55);
      await page.locator('#split').click();
      await expect(status(page)).toHaveText('Cut at 00:01.5 · the right half is selected');
      const [[left, right]] = await clipsOf(page);
      expect(left).toEqual(['Kick', 0, expect.closeTo(1.55, 1)]);
      expect(right).toEqual(['Kick', left[2], expect.closeTo(4 - left[2], 6)]);
      await expect(page.locator('.clip.selected')).toHaveCount(1);
      expect(await page.locator('.clip.selected').getAttribute('data-clip')).toBe(
        String(await page.evaluate(() => window.__qrvlAudio!.tracks[0].clips[1].id)),
      );
    });

    test('Trim Left cuts the head off up to the playhead without a status text, and refuses at the clip start', async ({ page }) => {
      await page.locator('#trim').click();
      await expect(status(page)).toHaveText('Place playhead within clip for trim');
      await seek(page, 1.05);
      await page.locator('#trim').click();
      await expect(status(page)).toHaveText('Place playhead within clip for trim');
      const [[clip]] = await clipsOf(page);
      expect(clip[1]).toBeCloseTo(1.05, 1);
      expect(clip[1] + clip[2]).toBeCloseTo(4, 6);
    });

    test('Duplicate and Delete Clip each take one undo step', async ({ page }) => {
      await page.locator('#duplicate').click();
      await expect(status(page)).toHaveText('Copy placed right after the original at 00:04.0 · drag it anywhere');
      expect(await clipsOf(page)).toEqual([[['Kick', 0, expect.closeTo(4, 3)], ['Kick copy', expect.closeTo(4, 3), expect.closeTo(4, 3)]]]);
      await page.locator('#delclip').click();
      await expect(page.locator('.qrvl-overlay')).toHaveCount(0);
      expect((await clipsOf(page))[0].map((c) => c[0])).toEqual(['Kick']);
      await page.locator('#undo').click();
      expect((await clipsOf(page))[0].map((c) => c[0])).toEqual(['Kick', 'Kick copy']);
      await page.locator('#undo').click();
      expect((await clipsOf(page))[0].map((c) => c[0])).toEqual(['Kick']);
    });
  });

  test('Duplicate scrolls a copy beyond the right edge into view, 120 px from the left', async ({ page }) => {
    await importTones(page, { 'Pad.wav': 20 });
    await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
    await page.locator('#duplicate').click();
    await expect.poll(() => page.locator('#tracks').evaluate((el) => el.scrollLeft)).toBe(20 * 80 - 120);
    await page.locator('#tracks').evaluate((el) => (el.scrollLeft = 1000));
    // The new copy starts at 40 s = 3200 px: out of view again.
    await page.locator('#duplicate').click();
    await expect.poll(() => page.locator('#tracks').evaluate((el) => el.scrollLeft)).toBe(40 * 80 - 120);
  });

  test('Duplicate keeps the view when the copy starts inside it', async ({ page }) => {
    await importTones(page, { 'Hat.wav': 2 });
    await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
    await page.locator('#duplicate').click();
    await expect(status(page)).toHaveText('Copy placed right after the original at 00:02.0 · drag it anywhere');
    expect(await page.locator('#tracks').evaluate((el) => el.scrollLeft)).toBe(0);
  });

  test('Snap switches off and on, on the button and the status line', async ({ page }) => {
    const snap = page.locator('#snap');
    await snap.click();
    await expect(snap).toHaveText('⌁ Snap: Off');
    await expect(snap).not.toHaveClass(/\bon\b/);
    await expect(status(page)).toHaveText('Snap off: clips move freely');
    await snap.click();
    await expect(snap).toHaveText('⌁ Snap: On');
    await expect(snap).toHaveClass('gel on');
    await expect(status(page)).toHaveText('Snap on: clips lock to other clip edges, the playhead and the grid (hold ⌥ to move freely)');
    await page.locator('#undo').click();
    await expect(status(page)).toHaveText('No edits to undo');
  });

  test('Empty Track adds a selected track, and the track commands act on it', async ({ page }) => {
    await page.locator('#addtrack').click();
    await page.locator('#addtrack').click();
    await expect(page.locator('#trackCount')).toHaveText('2 tracks');
    await expect(page.locator('.track.tsel .trackname')).toHaveText('Audio 2');
    await page.evaluate(() => window.__qrvlAudio!.command('track-swap-next'));
    await expect(status(page)).toHaveText('Select a track that has a track below it');
    await page.evaluate(() => window.__qrvlAudio!.command('track-up'));
    expect(await page.evaluate(() => window.__qrvlAudio!.tracks.map((t) => t.name))).toEqual(['Audio 2', 'Audio 1']);
    await page.evaluate(() => window.__qrvlAudio!.command('track-swap-next'));
    await expect(status(page)).toHaveText('Tracks swapped');
    expect(await page.evaluate(() => window.__qrvlAudio!.tracks.map((t) => t.name))).toEqual(['Audio 1', 'Audio 2']);
  });
});

declare global {
  interface Window {
    /** Emits a host event through the stand-in bridge. */
    emitStandIn(event: string, payload?: unknown): void;
  }
}

/** Opens the page with a stand-in script bridge whose events the test emits. */
async function openWithBridge(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    window.emitStandIn = (event, ...payload) =>
      handlers.get(event)?.(payload.length ? { event, payload: payload[0] } : ({ event } as { event: string; payload: unknown }));
    window.qrvlHost = {
      invoke: async (command: string) => (command === 'app_info' ? {} : null),
      async listen(event: string, handler: (e: { event: string; payload: unknown }) => void) {
        handlers.set(event, handler);
        return () => void handlers.delete(event);
      },
    };
  });
  await openSession(page);
}

test.describe('host events', () => {
  test.beforeEach(async ({ page }) => {
    await openWithBridge(page);
    await importTones(page, { 'Kick.wav': 2 });
    await page.evaluate(() => window.__qrvlAudio!.setZoom(80));
  });

  test('qrvl://cmd "clip-duplicate" duplicates the selected clip', async ({ page }) => {
    await page.evaluate(() => window.emitStandIn('qrvl://cmd', 'clip-duplicate'));
    await expect(status(page)).toHaveText('Copy placed right after the original at 00:02.0 · drag it anywhere');
    expect((await clipsOf(page))[0].map((c) => c[0])).toEqual(['Kick', 'Kick copy']);
  });

  test('qrvl://cmd with an unknown, empty or missing name does nothing', async ({ page }) => {
    const before = await status(page).textContent();
    await page.evaluate(() => {
      window.emitStandIn('qrvl://cmd', 'clip-explode');
      window.emitStandIn('qrvl://cmd', '');
      window.emitStandIn('qrvl://cmd', null);
      window.emitStandIn('qrvl://cmd');
    });
    await expect(status(page)).toHaveText(before!);
    expect((await clipsOf(page))[0]).toHaveLength(1);
  });

  test('while a sheet is open qrvl://cmd is dropped, and qrvl://zoom-in still zooms', async ({ page }) => {
    await page.locator('#rename').click();
    await expect(page.locator('.qrvl-overlay')).toHaveCount(1);
    await page.evaluate(() => {
      window.emitStandIn('qrvl://cmd', 'clip-duplicate');
      window.emitStandIn('qrvl://cmd', 'undo');
      window.emitStandIn('qrvl://zoom-in', null);
    });
    await expect(page.locator('#zoomText')).toHaveText('120 px/s');
    expect((await clipsOf(page))[0]).toHaveLength(1);
    expect(await trackCount(page)).toBe(1);
  });

  test('qrvl://zoom-out and qrvl://zoom-fit zoom the timeline', async ({ page }) => {
    await page.evaluate(() => window.emitStandIn('qrvl://zoom-out', null));
    expect(await page.evaluate(() => window.__qrvlAudio!.zoom)).toBeCloseTo(80 / 1.5, 9);
    await page.evaluate(() => window.emitStandIn('qrvl://zoom-fit', null));
    await expect(status(page)).toHaveText(/^Zoom to Fit · whole session \(00:30\.0\) in view · /);
  });
});
