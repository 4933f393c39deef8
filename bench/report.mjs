// Prints the one table of `make bench`: every figure the benchmarks appended
// to the rows file (one JSON object per line), beside its reference and the
// ratio ours ÷ reference, with an environment line on top. Rows keep the
// order in which their group and figure first appeared, engines side by side.
//
//   node bench/report.mjs [ROWS]   (default: the file named by TEMBREL_BENCH_ROWS)
import { existsSync, readFileSync } from 'node:fs';

const file = process.argv[2] ?? process.env.TEMBREL_BENCH_ROWS;
const rows = file && existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : [];

function cpuModel() {
  try {
    const info = readFileSync('/proc/cpuinfo', 'utf8');
    const model = info.match(/^model name\s*:\s*(.+)$/m)?.[1] ?? 'unknown CPU';
    const threads = info.match(/^processor\s*:/gm)?.length ?? 0;
    return `${model.trim()} (${threads} threads)`;
  } catch {
    return 'unknown CPU';
  }
}

function loadAverage() {
  try {
    return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  } catch {
    return 'unknown';
  }
}

/** About three significant digits, without a trailing exponent. */
function number(value) {
  const size = Math.abs(value);
  const digits = size >= 100 ? 0 : size >= 10 ? 1 : size >= 1 ? 2 : 3;
  return value.toLocaleString('en', { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

const ratioText = (value) => value.toFixed(value >= 10 ? 1 : 2);
const withUnit = (value, unit) => (unit ? `${number(value)} ${unit}` : number(value));

const engines = [...new Set(rows.map((r) => r.engine))];
console.log(`\nEnvironment: ${engines.join(', ') || 'no engine'} · ${cpuModel()} · load average ${loadAverage()} (1, 5, 15 min)`);
console.log('Times are the best of several rounds, each figure timed in turn with its reference; ratio = ours ÷ reference.');
if (rows.length === 0) {
  console.log('No figures were recorded.');
  process.exit(0);
}

const firstSeen = (key) => {
  const order = new Map();
  for (const r of rows) if (!order.has(key(r))) order.set(key(r), order.size);
  return (r) => order.get(key(r));
};
const groupAt = firstSeen((r) => r.group);
const figureAt = firstSeen((r) => `${r.group}\n${r.figure}`);
const sorted = rows
  .map((r, i) => ({ r, i }))
  .sort((a, b) => groupAt(a.r) - groupAt(b.r) || figureAt(a.r) - figureAt(b.r) || a.i - b.i)
  .map(({ r }) => r);

const header = ['group', 'figure', 'engine', 'ours', 'reference', 'ratio', 'goal'];
const table = sorted.map((r) => [
  r.group,
  r.figure,
  r.engine,
  withUnit(r.ours, r.unit),
  r.reference === null ? '—' : `${withUnit(r.reference, r.unit)} (${r.referenceName})`,
  r.reference === null || r.reference === 0 ? '—' : `${ratioText(r.ours / r.reference)}×${r.higherIsBetter ? ' (higher is better)' : ''}`,
  r.goal || '—',
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((cells) => cells[c].length)));
const line = (cells) => `| ${cells.map((cell, c) => cell.padEnd(widths[c])).join(' | ')} |`;
console.log(line(header));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
for (const cells of table) console.log(line(cells));
