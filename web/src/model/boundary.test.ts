// The pure modules must not reach the page or the audio engine, so they run
// (and test) in plain Node. Types may name DOM interfaces; code may not use them.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const pureFolders = ['model'];
const pageGlobals = /\b(document|window|navigator|AudioContext|OfflineAudioContext|requestAnimationFrame|localStorage)\b/;

function sources(folder: string): string[] {
  const dir = join(import.meta.dirname, '..', folder);
  return readdirSync(dir)
    .filter((f) => f.endsWith('.ts') && !f.endsWith('.test.ts'))
    .map((f) => join(dir, f));
}

/** Source text without comments, strings or type-only imports. */
function code(path: string): string {
  return readFileSync(path, 'utf8')
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\/\/.*$/gm, '')
    .replace(/^import type .*$/gm, '')
    .replace(/'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"|`(?:[^`\\]|\\.)*`/g, "''");
}

describe.each(pureFolders)('%s/ stays pure', (folder) => {
  it.each(sources(folder))('%s imports only pure modules (its folder, the constants) and uses no page globals', (path) => {
    const text = readFileSync(path, 'utf8');
    const imports = [...text.matchAll(/^import (?!type ).*from '([^']+)'/gm)].map((m) => m[1]);
    for (const target of imports) expect(target).toMatch(/^\.\/[^/]+$|^\.\.\/constants$/);
    expect(code(path)).not.toMatch(pageGlobals);
  });
});
