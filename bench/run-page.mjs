// Runs the page benchmarks in Debian's Chromium and prints their figures.
// Each benchmark is a module under bench/ that the page's own toolchain
// bundles (the product build is untouched); it runs in a blank page and
// reports lines of text through `window.benchDone`.
//
//   node bench/run-page.mjs [name …]     names: peaks, render, tile (default: all)
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');
const require = createRequire(join(web, 'package.json'));
const { build } = await import(pathToFileURL(require.resolve('vite')).href);
const { chromium } = require('playwright-core');

const benches = {
  peaks: 'peaks/peaks.bench.ts',
  render: 'render/render.bench.ts',
  tile: 'paint/tile.bench.ts',
};
const chosen = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(benches);
const args = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc'];

async function bundle(entry) {
  const result = await build({
    configFile: false,
    root: web,
    logLevel: 'error',
    build: {
      write: false,
      minify: false,
      lib: { entry: join(here, entry), formats: ['es'] },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output);
  return outputs.find((o) => o.type === 'chunk').code;
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  console.log(`Chromium ${browser.version()}`);
  for (const name of chosen) {
    if (!benches[name]) throw new Error(`Unknown benchmark ${name}; known: ${Object.keys(benches).join(', ')}`);
    const code = await bundle(benches[name]);
    const page = await browser.newPage({ viewport: { width: 1450, height: 900 } });
    page.on('pageerror', (e) => console.error(`${name}: ${e.message}`));
    await page.setContent('<!doctype html><html><body></body></html>');
    const done = page.evaluate(() => new Promise((resolve) => (window.benchDone = resolve)));
    await page.addScriptTag({ content: code, type: 'module' });
    const lines = await done;
    console.log(`\n== ${name}`);
    for (const line of lines) console.log(line);
    await page.close();
  }
} finally {
  await browser.close();
}
