// Runs the page benchmarks in Debian's Chromium and, when a display server
// can be started (xvfb-run), in WebKitGTK 6.0, the host's web view; prints
// their figures. Each benchmark is a module under bench/ that the page's own
// toolchain bundles (the product build is untouched); it runs in a blank page
// and reports lines of text through `window.benchDone`.
//
//   node bench/run-page.mjs [--chromium-only] [name …]   names: peaks, render, tile (default: all)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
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
const options = process.argv.slice(2);
const chromiumOnly = options.includes('--chromium-only');
const names = options.filter((o) => !o.startsWith('--'));
const chosen = names.length ? names : Object.keys(benches);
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

const bundles = new Map();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  console.log(`Chromium ${browser.version()}`);
  for (const name of chosen) {
    if (!benches[name]) throw new Error(`Unknown benchmark ${name}; known: ${Object.keys(benches).join(', ')}`);
    const code = await bundle(benches[name]);
    bundles.set(name, code);
    const page = await browser.newPage({ viewport: { width: 1450, height: 900 } });
    page.on('pageerror', (e) => console.error(`${name}: ${e.message}`));
    await page.setContent('<!doctype html><html><body></body></html>');
    const done = page.evaluate(() => new Promise((resolve) => (window.benchDone = resolve)));
    await page.addScriptTag({ content: code, type: 'module' });
    const lines = await done;
    console.log(`\n== ${name} (Chromium)`);
    for (const line of lines) console.log(line);
    await page.close();
  }
} finally {
  await browser.close();
}

// WebKitGTK: the same bundles in a page of their own, under a virtual display.
if (!chromiumOnly) {
  const dir = mkdtempSync(join(tmpdir(), 'tembrel-bench-'));
  try {
    for (const name of chosen) {
      const page = join(dir, `${name}.html`);
      const relay = 'window.benchDone = (lines) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify(lines));';
      writeFileSync(page, `<!doctype html><html><head><meta charset="utf-8"></head><body><script>${relay}</script><script type="module">${bundles.get(name).replaceAll("</script", "<\\/script")}</script></body></html>`);
      const run = spawnSync('xvfb-run', ['-a', '/usr/bin/python3', join(here, 'webkit-runner.py'), page], { encoding: 'utf8', timeout: 600_000 });
      if (run.error || run.status !== 0) {
        console.log(`\n== ${name} (WebKitGTK): not run (${run.error?.message ?? run.stderr.trim().split('\n').pop()})`);
        continue;
      }
      const [version, ...lines] = run.stdout.trim().split('\n');
      console.log(`\n== ${name} (${version})`);
      for (const line of lines) console.log(line);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
