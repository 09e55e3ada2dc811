// The phone client's sleep button in a real Chromium (Playwright, phone emulation with touch)
// against the real `glideon --headless`, whose `systemctl` is a stand-in first on its PATH.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly,
} from './support/glideon_process.mjs';
import { connected, openPhone } from './support/chromium.mjs';
import { createStandInSystemctl } from './support/stand_in_systemctl.mjs';

describe('sleep from the phone client in Chromium', { timeout: 120000 }, () => {
  let standIn;
  let server;
  let browser;
  let page;
  const sent = [];

  before(async () => {
    await assertPortFree();
    standIn = createStandInSystemctl();
    server = startGlideon(standIn.env());
    const { key } = await readUrl(server);
    const recordFrames = (phone) => phone.on('websocket', (socket) => {
      socket.on('framesent', ({ payload }) => sent.push(payload));
    });
    ({ browser, page } = await openPhone(key, { watch: recordFrames }));
    await connected(page);
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    standIn?.remove();
  });

  test('sleep is sent only after the confirmation, and suspends once', async () => {
    const sleeps = () => sent.filter((payload) => JSON.parse(payload).type === 'sleep');
    await page.locator('.tab[data-tab="settings"]').tap();
    await page.locator('#sleep').tap();
    await page.locator('#sleep-dialog button[value="cancel"]').tap();
    await delay(300);
    assert.deepEqual(sleeps(), [], 'sleep sent although cancelled');
    assert.deepEqual(standIn.starts(), [], 'suspended although cancelled');

    const mark = server.stderr.mark;
    await page.locator('#sleep').tap();
    await page.locator('#sleep-confirm').tap();
    await eventually(() => assert.deepEqual(sleeps(), ['{"type":"sleep","data":{}}']));
    await server.stderr.waitFor('Sleep mode toggle', { from: mark });
    await eventually(() => assert.deepEqual(standIn.starts(), ['suspend']));
    await delay(300);
    assert.deepEqual(standIn.starts(), ['suspend'], 'one confirmation, one suspend');
    assert.deepEqual(server.stderr.since(mark).filter((line) => /sleep/i.test(line)),
      ['Sleep mode toggle']);
  });
});
