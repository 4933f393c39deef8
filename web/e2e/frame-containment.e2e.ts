// What the frame step writes while playing (the clock, the meter fills, the
// play lines, the timeline's scroll position) must lie inside one box whose
// size and layout do not depend on its content, wherever the grid alone sizes
// the main area: there a per-frame change lays out and repaints that box only.
// The containment must move no element of the window by a pixel.
import { expect, test, type Page } from '@playwright/test';
import { ingestTones, openSession } from './fixtures/session';

/** For every element the frame step writes, the class of its nearest ancestor (or itself) containing size and layout. */
function containers(page: Page): Promise<(string | null)[]> {
  return page.evaluate(() => {
    const written = ['#time', '#meterL', '#meterR', '#tracks', '.playline'].flatMap((s) => [...document.querySelectorAll(s)]);
    const contains = (el: Element) => {
      const value = getComputedStyle(el).contain;
      return value === 'strict' || (value.includes('size') && !value.includes('inline-size') && value.includes('layout'));
    };
    return written.map((el) => {
      for (let at: Element | null = el; at; at = at.parentElement) if (contains(at)) return at.className;
      return null;
    });
  });
}

/** Every element's box, in document order. */
function boxes(page: Page): Promise<number[][]> {
  return page.evaluate(() =>
    [...document.querySelectorAll('#app *')].map((el) => {
      const r = el.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    }),
  );
}

const layouts = [
  { width: 1450, height: 900, container: 'main bevel' },
  { width: 1200, height: 660, container: 'main bevel' },
  // The narrow layouts size the main area by its content: nothing can be contained there.
  { width: 1100, height: 900, container: null },
  { width: 740, height: 900, container: null },
];

for (const { width, height, container } of layouts) {
  test(`${width}×${height}: the frame step writes inside ${container ?? 'no contained box'}, and containment moves nothing`, async ({ page }) => {
    await page.setViewportSize({ width, height });
    await openSession(page);
    await ingestTones(page, Array.from({ length: 8 }, (_, i) => ({ name: `tone ${i + 1}`, seconds: 40 })));
    await page.evaluate(() => window.__qrvlAudio!.play());
    await expect(page.locator('#time')).not.toHaveText('00:00.0');
    await page.evaluate(() => window.__qrvlAudio!.stop());

    const found = await containers(page);
    expect(found.length).toBe(3 + 1 + 9);
    expect(new Set(found)).toEqual(new Set([container]));

    const contained = await boxes(page);
    await page.addStyleTag({ content: '.main { contain: none !important; }' });
    expect(await boxes(page)).toEqual(contained);
  });
}
