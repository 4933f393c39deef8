import { defineConfig } from 'vitest/config';

// Relative asset paths: the host serves the build from its own URI scheme,
// and the browser serves it from any folder.
export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: false,
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
    // Some suites replay hundreds of sessions; a loaded machine must not fail them on time.
    testTimeout: 20_000,
  },
});
