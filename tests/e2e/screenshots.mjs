// Takes the screenshots of the phone client (docs/phone-client.md and the README): `glideon --headless` (GLIDEON_BIN) on
// port 8080, Chromium with phone emulation, the page opened under a LAN host name as a phone
// opens it. Writes docs/screenshots/*.png. Give it a temporary XDG_CONFIG_HOME, or Glideon
// keeps its certificate authority in the user's own configuration folder.
//   XDG_CONFIG_HOME=$(mktemp -d) GLIDEON_BIN=build/debug/src/app/glideon node tests/e2e/screenshots.mjs
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { LAN_CHROMIUM, LAN_HOST, PHONE } from './support/chromium.mjs';
import { assertPortFree, readUrl, startGlideon, stopQuietly } from './support/glideon_process.mjs';

const OUT = fileURLToPath(new URL('../../docs/screenshots/', import.meta.url));
const VIEWS = ['trackpad', 'keyboard', 'media', 'settings'];
mkdirSync(`${OUT}sizes`, { recursive: true });

await assertPortFree();
const server = startGlideon();
const browser = await chromium.launch(LAN_CHROMIUM);
try {
  const { key } = await readUrl(server);
  const url = `http://${LAN_HOST}:8080/web?key=${key}`;
  const open = async (options = {}) => {
    const context = await browser.newContext({ ...PHONE, ...options });
    const page = await context.newPage();
    await page.goto(url);
    await page.locator('.status[data-state="open"]').waitFor();
    return page;
  };
  const show = (page, view) => page.locator(`.tab[data-tab="${view}"]`).tap();

  const page = await open();
  for (const view of VIEWS) {
    await show(page, view);
    await page.screenshot({ path: `${OUT}${view}.png` });
  }
  await page.locator('#sleep').tap();
  await page.screenshot({ path: `${OUT}sleep-confirm.png` });
  await page.locator('#sleep-dialog').evaluate((dialog) => dialog.close());

  // The air mouse on a page that is not a secure context says why it cannot work.
  await show(page, 'trackpad');
  await page.locator('#gyro-toggle').tap();
  await page.screenshot({ path: `${OUT}air-mouse-insecure.png` });
  // The settings screen's secure-connection card: the https link, the CA and how to trust it.
  await show(page, 'settings');
  await page.locator('.secure-card').evaluate((card) => card.scrollIntoView({ block: 'center' }));
  await page.screenshot({ path: `${OUT}settings-secure.png` });
  await show(page, 'trackpad');

  // Each further phone is closed when done with: the server allows a peer only so many
  // sockets that have not shown the key (HTTP keep-alive ones included).
  const english = await open({ locale: 'en-US' });
  for (const view of ['trackpad', 'settings']) {
    await show(english, view);
    await english.screenshot({ path: `${OUT}english-${view}.png` });
  }
  await english.context().close();

  const landscape = await open({ viewport: { width: 844, height: 390 } });
  await landscape.screenshot({ path: `${OUT}trackpad-landscape.png` });
  await landscape.context().close();

  for (const [width, height] of [[320, 568], [844, 390], [768, 1024], [1024, 768]]) {
    const sized = await open({ viewport: { width, height }, deviceScaleFactor: 2 });
    for (const view of VIEWS) {
      await show(sized, view);
      await sized.screenshot({ path: `${OUT}sizes/${width}x${height}-${view}.png` });
    }
    await sized.context().close();
  }

  // The PC side went away: the page says so and retries.
  server.child.kill('SIGTERM');
  await page.locator('.status[data-state="waiting"]').waitFor();
  await page.locator('#gyro-message').evaluate((message) => { message.hidden = true; });
  await page.screenshot({ path: `${OUT}unreachable.png` });
} finally {
  await browser.close();
  stopQuietly(server);
}
