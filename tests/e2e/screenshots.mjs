// Takes the README's screenshots of the phone client: `glideon --headless` (GLIDEON_BIN) on
// port 8080, Chromium with phone emulation. Writes docs/screenshots/*.png.
//   GLIDEON_BIN=build/debug/src/app/glideon node tests/e2e/screenshots.mjs
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { CHROMIUM, PHONE } from './support/chromium.mjs';
import { assertPortFree, readUrl, startGlideon, stopQuietly } from './support/glideon_process.mjs';

const OUT = fileURLToPath(new URL('../../docs/screenshots/', import.meta.url));
mkdirSync(OUT, { recursive: true });

await assertPortFree();
const server = startGlideon();
const browser = await chromium.launch(CHROMIUM);
try {
  const { key } = await readUrl(server);
  const url = `http://127.0.0.1:8080/web?key=${key}`;
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(url);
  await page.locator('.status[data-state="open"]').waitFor();
  for (const view of ['trackpad', 'keyboard', 'media', 'settings']) {
    await page.locator(`.tab[data-tab="${view}"]`).tap();
    await page.screenshot({ path: `${OUT}${view}.png` });
  }
  await page.locator('#sleep').tap();
  await page.screenshot({ path: `${OUT}sleep-confirm.png` });

  const landscape = await browser.newContext({ ...PHONE, viewport: { width: 844, height: 390 } });
  const wide = await landscape.newPage();
  await wide.goto(url);
  await wide.locator('.status[data-state="open"]').waitFor();
  await wide.screenshot({ path: `${OUT}trackpad-landscape.png` });

  // The PC side went away: the page says so and retries.
  server.child.kill('SIGTERM');
  await page.locator('#sleep-dialog').evaluate((dialog) => dialog.close());
  await page.locator('.tab[data-tab="trackpad"]').tap();
  await page.locator('.status[data-state="waiting"]').waitFor();
  await page.screenshot({ path: `${OUT}unreachable.png` });
} finally {
  await browser.close();
  stopQuietly(server);
}
