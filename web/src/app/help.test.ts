// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { helpHtml } from './help';

const guide = document.createElement('div');
guide.innerHTML = helpHtml;
const sections = [...guide.querySelectorAll('h4')].map((h) => ({ heading: h.textContent, body: h.nextElementSibling! }));

describe('help text', () => {
  it('has six sections in order, each a heading and then one list or paragraph', () => {
    expect(sections.map((s) => [s.heading, s.body.tagName, s.body.tagName === 'UL' ? s.body.children.length : 1])).toEqual([
      ['Getting started', 'UL', 5],
      ['Moving clips', 'UL', 7],
      ['Tracks', 'UL', 4],
      ['Mixing while you listen', 'UL', 3],
      ['Undo and Redo', 'P', 1],
      ['Keyboard', 'P', 1],
    ]);
    expect(guide.children).toHaveLength(12);
  });

  it('names neither the product nor its maker', () => {
    expect(guide.textContent).not.toMatch(/qrvl|tembrel|quorvel/i);
  });

  it('writes menu paths with an escaped greater-than sign', () => {
    expect(helpHtml).not.toContain(' > ');
    expect(guide.textContent).toContain('Clip > Delete Clip');
    expect(guide.textContent).toContain('Track > Move Track Up / Down (⌥⌘↑ / ⌥⌘↓)');
  });

  it('lists the keys in order, each in a kbd element, the pairs joined by " · "', () => {
    const keyboard = sections[5].body;
    expect([...keyboard.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['Space', 'S', 'Delete', '⌘Z', '⇧⌘Z', '⌘D', '⌥', 'Esc']);
    expect(keyboard.textContent!.split(' · ')).toHaveLength(8);
  });
});
