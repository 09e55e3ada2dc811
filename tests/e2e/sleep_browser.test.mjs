// The phone client's sleep button in a real Chromium (Playwright, phone emulation with touch)
// against the real `glideon --headless`, whose `systemctl` is a stand-in first on its PATH.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import {
  assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly,
} from './support/glideon_process.mjs';
import { CHROMIUM, PHONE } from './support/chromium.mjs';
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
    browser = await chromium.launch(CHROMIUM);
    const context = await browser.newContext(PHONE);
    page = await context.newPage();
    page.setDefaultTimeout(10000);
    page.on('websocket', (socket) => {
      socket.on('framesent', ({ payload }) => sent.push(payload));
    });
    await page.goto(`http://127.0.0.1:8080/web?key=${key}`);
    await eventually(async () => {
      assert.equal(await page.locator('#status-text').textContent(), '已连接');
    }, { timeout: 10000 });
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
