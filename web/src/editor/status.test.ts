// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { byId, setStatus } from './status';

beforeEach(() => {
  document.body.innerHTML = '<span id="status">Ready for your first track</span>';
});

describe('setStatus', () => {
  it('replaces the text as plain text, never markup', () => {
    setStatus('<b>Kick</b> & “Snare”');
    expect(byId('status')!.textContent).toBe('<b>Kick</b> & “Snare”');
    expect(byId('status')!.children).toHaveLength(0);
  });

  it('does nothing without a status line', () => {
    document.body.innerHTML = '';
    expect(() => setStatus('x')).not.toThrow();
    expect(byId('status')).toBeNull();
  });
});
