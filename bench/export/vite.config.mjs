// Builds the benchmark page from the editor's own modules.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export default {
  root: here,
  base: './',
  logLevel: 'warn',
  build: { outDir: `${here}/dist`, emptyOutDir: true, modulePreload: false },
};
