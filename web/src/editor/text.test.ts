import { describe, expect, it } from 'vitest';
import { escapeHtml, formatTime, rejectionText } from './text';

describe('formatTime', () => {
  it.each([
    [0, '00:00.0'],
    [65.97, '01:05.9'],
    [59.99, '00:59.9'],
    [-3, '00:00.0'],
    [3600, '60:00.0'],
    [6000, '100:00.0'],
    [2.3, '00:02.2'],
    [0.09, '00:00.0'],
    [61.05, '01:01.0'],
    [NaN, '00:00.0'],
    [Infinity, '00:00.0'],
  ])('%s → %s', (t, text) => {
    expect(formatTime(t)).toBe(text);
  });
});

describe('escapeHtml', () => {
  it.each([
    ['<b class="x">Tom & Jerry\'s</b>', '&lt;b class=&quot;x&quot;&gt;Tom &amp; Jerry\'s&lt;/b&gt;'],
    ['&lt;', '&amp;lt;'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false'],
  ])('%j → %j', (value, text) => {
    expect(escapeHtml(value)).toBe(text);
  });
});

describe('rejectionText', () => {
  it.each([
    ['a host message, as it came', 'Could not save Demo.wav: Permission denied (os error 13)', 'Could not save Demo.wav: Permission denied (os error 13)'],
    ['an error as name and message', new RangeError('Array buffer allocation failed'), 'RangeError: Array buffer allocation failed'],
    ['an error without a message', new TypeError(''), 'TypeError: '],
    ['a platform exception', { name: 'NotSupportedError', message: 'length is 0' }, 'NotSupportedError: length is 0'],
  ])('turns %s into text', (_, reason, text) => {
    expect(rejectionText(reason)).toBe(text);
  });
});
