// Screenshots of the window for checking the look by eye (never compared
// automatically): `E2E_PORT=NNNN npx playwright test -c e2e/screenshots.config.ts`
// after `npm run build`. The images land in test-results/screenshots/.
import { defineConfig } from '@playwright/test';
import { fileURLToPath } from 'node:url';
import base from '../playwright.config';

export default defineConfig({
  ...base,
  testDir: '.',
  testMatch: 'screenshots.ts',
  fullyParallel: false,
  workers: 1,
  // The preview server serves the build from the page's folder, not this one.
  webServer: { ...(base.webServer as object), cwd: fileURLToPath(new URL('..', import.meta.url)) } as typeof base.webServer,
});
