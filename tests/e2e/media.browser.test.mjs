// The media screen of the phone client in a real Chromium, against the real
// `glideon --headless` whose volume is a private PulseAudio daemon's default sink.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly,
} from './support/glideon_process.mjs';
import { openPhone } from './support/chromium.mjs';
import { startPulseAudio } from './support/pulseaudio.mjs';


describe('media screen in Chromium', { timeout: 120000 }, () => {
  let pulse;
  let server;
  let browser;
  let page;

  before(async () => {
    await assertPortFree();
    pulse = await startPulseAudio();
    await pulse.setSinkVolume(42);
    const env = { ...process.env, ...pulse.env };
    delete env.DISPLAY;
    server = startGlideon(env);
    const { key } = await readUrl(server);
    ({ browser, page } = await openPhone(key));
    await page.locator('[data-tab="media"]').click();
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    pulse?.stop();
  });

  test('shows the volume of the PC that the server reports', async () => {
    await eventually(async () => {
      assert.equal(await page.locator('#volume-value').textContent(), '42');
    }, { timeout: 10000 });
    assert.equal(await page.locator('#volume').inputValue(), '42');
  });

  test('the slider moves the PC volume to where the finger lets go', async () => {
    const box = await page.locator('#volume').boundingBox();
    const y = box.y + box.height / 2;
    const mark = server.stderr.mark;
    await page.mouse.move(box.x + box.width * 0.42, y);
    await page.mouse.down();
    for (let step = 1; step <= 10; step += 1) {
      await page.mouse.move(box.x + box.width * (0.42 - 0.015 * step), y);
      await delay(16);
    }
    await page.mouse.up();
    const shown = Number(await page.locator('#volume-value').textContent());
    assert.ok(shown >= 20 && shown <= 35, `the slider shows ${shown}`);
    await eventually(async () => assert.equal(await pulse.sinkVolume(), shown),
      { timeout: 10000 });
    await server.stderr.waitFor(`Setting volume to ${shown}%`, { from: mark });
    // Settings that came within 50 ms of each other started fewer children than moves.
    const started = server.stderr.since(mark).filter((line) => line.startsWith('Setting volume'));
    assert.ok(started.length < 10, `${started.length} settings for 10 moves`);
  });
});
