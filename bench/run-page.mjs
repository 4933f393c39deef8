// Runs the page benchmarks in Debian's Chromium and, when a display server
// can be started (xvfb-run), in WebKitGTK 6.0, the host's web view; prints
// their figures. Each benchmark is a module under bench/ that the page's own
// toolchain bundles (the product build is untouched); it runs in a blank page
// and hands its detail lines and table rows to `window.benchDone`. The rows
// are appended, with the engine, to the file named by TEMBREL_BENCH_ROWS.
// A benchmark that cannot run says why and the others go on.
//
//   node bench/run-page.mjs [--chromium-only] [name …]   names: peaks, paint, render, edit, export (default: all)
import { spawnSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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
  paint: 'paint/tile.bench.ts',
  render: 'render/render.bench.ts',
  edit: 'render/edit.bench.ts',
  export: 'export/export.bench.ts',
};
const options = process.argv.slice(2);
const chromiumOnly = options.includes('--chromium-only');
const names = options.filter((o) => !o.startsWith('--'));
const unknown = names.filter((n) => !benches[n]);
if (unknown.length) throw new Error(`Unknown benchmark ${unknown.join(', ')}; known: ${Object.keys(benches).join(', ')}`);
const chosen = names.length ? names : Object.keys(benches);
const args = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc'];
const rowsFile = process.env.TEMBREL_BENCH_ROWS;

async function bundle(entry) {
  const result = await build({
    configFile: false,
    root: web,
    logLevel: 'error',
    // The bench modules live outside web/, so bare imports are looked up in its packages.
    resolve: { alias: [{ find: /^(webaudio-peaks|audiobuffer-to-wav)$/, replacement: join(web, 'node_modules', '$1') }] },
    build: {
      write: false,
      minify: false,
      target: 'esnext',
      lib: { entry: join(here, entry), formats: ['es'] },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output);
  return outputs.find((o) => o.type === 'chunk').code;
}

/** Trusted input in Chromium: Playwright's keyboard and mouse. */
async function giveInput(page, action) {
  if (action.kind === 'key') return page.keyboard.press(action.keys.join('+'));
  if (action.kind !== 'pointer') throw new Error(`Unknown input ${action.kind}`);
  const [first, ...rest] = action.path;
  await page.mouse.move(...first);
  await page.mouse.down();
  for (const point of rest) await page.mouse.move(...point);
  await page.mouse.up();
}

/** Prints a benchmark's report and appends its rows. */
function report(name, engine, { lines, rows }) {
  console.log(`\n== ${name} (${engine})`);
  for (const line of lines) console.log(line);
  if (rowsFile) for (const row of rows) appendFileSync(rowsFile, `${JSON.stringify({ ...row, engine })}\n`);
}

const bundles = new Map();
for (const name of chosen) bundles.set(name, await bundle(benches[name]));

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  const engine = `Chromium ${browser.version()}`;
  for (const name of chosen) {
    const page = await browser.newPage({ viewport: { width: 1450, height: 900 } });
    await page.setContent('<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>');
    await page.exposeFunction('benchInput', (action) => giveInput(page, action));
    const failed = new Promise((resolve) => page.on('pageerror', (e) => resolve(e.message)));
    const done = page.evaluate(() => new Promise((resolve) => (window.benchDone = resolve)));
    await page.addScriptTag({ content: bundles.get(name), type: 'module' });
    const outcome = await Promise.race([done, failed]);
    if (typeof outcome === 'string') console.log(`\n== ${name} (${engine}): not run (${outcome})`);
    else report(name, engine, outcome);
    await page.close();
  }
} finally {
  await browser.close();
}

// WebKitGTK: the same bundles in a page of their own, under a virtual display,
// drawn on the path the host chooses here, which a program of the host build tells.
const policyProgram = join(here, '..', 'build', 'bench', 'host', 'acceleration_policy');
if (!chromiumOnly && !existsSync(policyProgram)) {
  console.log(`\n== WebKitGTK: not run (${policyProgram} is missing: make host-build)`);
} else if (!chromiumOnly) {
  const dir = mkdtempSync(join(tmpdir(), 'tembrel-bench-'));
  try {
    for (const name of chosen) {
      const page = join(dir, `${name}.html`);
      const post = 'window.webkit.messageHandlers.bench.postMessage(JSON.stringify(report))';
      const relay =
        `window.benchDone = (report) => ${post};` +
        "window.benchInput = (action) => new Promise((resolve) => { window.benchInputSent = resolve; window.webkit.messageHandlers.benchInput.postMessage(JSON.stringify(action)); });" +
        `window.addEventListener('error', (e) => { const report = { error: String(e.message) }; ${post}; });`;
      const code = bundles.get(name).replaceAll('</script', '<\\/script');
      writeFileSync(page, `<!doctype html><html><head><meta charset="utf-8"></head><body><script>${relay}</script><script type="module">${code}</script></body></html>`);
      const run = spawnSync('xvfb-run', ['-a', '/usr/bin/python3', join(here, 'webkit-runner.py'), page, policyProgram], { encoding: 'utf8', timeout: 900_000 });
      const [engine, json] = run.stdout?.trim().split('\n') ?? [];
      const outcome = run.status === 0 && json ? JSON.parse(json) : { error: run.error?.message ?? run.stderr?.trim().split('\n').pop() };
      if (outcome.error) console.log(`\n== ${name} (${engine || 'WebKitGTK'}): not run (${outcome.error})`);
      else report(name, engine, outcome);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
