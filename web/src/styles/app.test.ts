// The style sheet's timeline metrics must match the numbers the script
// computes with; this reads the sheet itself, so an edit to either side that
// forgets the other fails here.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { clipBorderPx, clipHeightPx, clipTopPx, headerColumnPx, laneHeightPx, narrowHeaderColumnPx, rulerHeightPx } from '../constants';

const css = readFileSync(join(import.meta.dirname, 'app.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

interface Rule {
  selectors: string[];
  body: Record<string, string>;
  media: string | null;
}

/** Flat rules with their enclosing @media condition (one level, as the sheet uses). */
function parseRules(text: string): Rule[] {
  const rules: Rule[] = [];
  const blocks = /@media([^{]+)\{((?:[^{}]*\{[^{}]*\})*)\s*\}|([^{}@]+)\{([^{}]*)\}/g;
  const declarations = (body: string): Record<string, string> =>
    Object.fromEntries(
      body
        .split(';')
        .map((d) => d.split(/:(.*)/s).map((p) => p?.trim() ?? ''))
        .filter(([k, v]) => k && v)
        .map(([k, v]) => [k, v.replace(/\s+/g, ' ')]),
    );
  const add = (selectorText: string, body: string, media: string | null): void => {
    rules.push({ selectors: selectorText.split(',').map((s) => s.trim()), body: declarations(body), media });
  };
  for (const m of text.matchAll(blocks)) {
    if (m[1] !== undefined) {
      for (const inner of m[2].matchAll(/([^{}]+)\{([^{}]*)\}/g)) add(inner[1], inner[2], m[1].trim());
    } else {
      add(m[3], m[4], null);
    }
  }
  return rules;
}

const rules = parseRules(css);

/** The value a property takes in the last rule for the selector under the given media. */
function value(selector: string, property: string, media: string | null = null): string | undefined {
  const matching = rules.filter((r) => r.media === media && r.selectors.includes(selector) && property in r.body);
  return matching.at(-1)?.body[property];
}

/** Resolves var(--x) through the root's custom properties (at the given media, else the base). */
function resolve(text: string | undefined, media: string | null = null): string | undefined {
  return text?.replace(/var\((--[\w-]+)\)/g, (_, name: string) => value(':root', name, media) ?? value(':root', name) ?? '?');
}

const px = (n: number): string => `${n}px`;

describe('timeline metrics shared with the script', () => {
  it.each([
    ['.ruler-head', 'width', px(headerColumnPx)],
    ['.track', 'grid-template-columns', `${px(headerColumnPx)} auto`],
    ['.track', 'min-height', px(laneHeightPx)],
    ['.clip', 'height', px(clipHeightPx)],
    ['.clip', 'top', px(clipTopPx)],
    ['.ruler', 'height', px(rulerHeightPx)],
    ['.ruler-lane', 'height', px(rulerHeightPx)],
  ])('%s %s is %s', (selector, property, expected) => {
    expect(resolve(value(selector, property))).toBe(expected);
  });

  it("makes the tiles as high as a clip's inside, the height a render paints them at", () => {
    expect([value('.clip', 'border'), value('.tile', 'top'), value('.tile', 'height')]).toEqual([
      `${px(clipBorderPx)} solid var(--color)`,
      '0',
      '100%',
    ]);
  });

  it('draws the header column and ruler head narrower only in the narrowest layout', () => {
    const narrow = '(max-width: 760px)';
    expect(value(':root', '--head-col', narrow)).toBe(px(narrowHeaderColumnPx));
    expect(resolve(value('.ruler-head', 'width'), narrow)).toBe(px(narrowHeaderColumnPx));
    expect(resolve(value('.track', 'grid-template-columns'), narrow)).toBe(`${px(narrowHeaderColumnPx)} auto`);
    expect(value(':root', '--head-col', '(max-width: 1180px)')).toBeUndefined();
  });

  it('keeps the meter fill transition the script relies on', () => {
    expect(value('.meterbar > div', 'transition')).toBe('width 0.06s linear');
  });
});

describe('stacking order', () => {
  it('rises from stripes to toast as the design gives it', () => {
    const order = ['.xfade', '.cliplabel', '.handle', '.playline', '.trackhead', '.ruler', '.ruler-head', '.clip.dragging', '.qrvl-overlay', '.qrvl-toast'];
    expect(order.map((s) => Number(value(s, 'z-index')))).toEqual([1, 2, 3, 4, 6, 8, 9, 50, 9000, 9500]);
  });
});
