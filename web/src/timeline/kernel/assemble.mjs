// Assembles peakKernel.wat into peakKernelBytes.ts, which is committed so that
// the page build needs no assembler. Run after changing the text format:
//   (cd web && npm install --no-save wabt@1.0.39 && node src/timeline/kernel/assemble.mjs)
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(process.cwd(), 'package.json'));
const wabt = await require('wabt')();
const source = readFileSync(join(here, 'peakKernel.wat'), 'utf8');
const module = wabt.parseWat('peakKernel.wat', source, { simd: true });
module.validate();
const { buffer } = module.toBinary({});
const base64 = Buffer.from(buffer).toString('base64');
writeFileSync(
  join(here, 'peakKernelBytes.ts'),
  `// Generated from peakKernel.wat by assemble.mjs; do not edit.\n` +
    `export const peakKernelBase64 =\n  '${base64.match(/.{1,100}/g).join("' +\n  '")}';\n`,
);
console.log(`peakKernel.wasm: ${buffer.length} bytes`);
