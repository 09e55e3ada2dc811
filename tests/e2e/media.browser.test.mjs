// The media screen of the phone client in a real Chromium, against the real
// `glideon --headless` whose volume is a private PulseAudio daemon's default sink. Two phones:
// one drags the volume slider, the other only watches it follow.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  assertPortFree, eventually, readUrl, startGlideon, stopQuietly,
} from './support/glideon_process.mjs';
import { openPhone } from './support/chromium.mjs';
import { startPulseAudio } from './support/pulseaudio.mjs';

// A phone on the media screen that records each "volume_update" it receives.
async function openMediaPhone(key, browser) {
  const received = [];
  const phone = await openPhone(key, {
    browser,
    watch: (page) => page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) => {
      const message = JSON.parse(String(payload));
      if (message.type === 'volume_update') {
        received.push(message.data.value);
      }
    })),
  });
  await phone.page.locator('[data-tab="media"]').click();
  const shown = async () => ({
    value: Number(await phone.page.locator('#volume').inputValue()),
    label: Number(await phone.page.locator('#volume-value').textContent()),
  });
  // Resolves once the page has received `value` since the last `forget` (a report it must
  // not show, or must).
  const hasReceived = (value) => eventually(() => assert.ok(received.includes(value),
    `received ${received.join(', ')}`), { timeout: 10000 });
  const forget = () => {
    received.length = 0;
  };
  // A finger down on the slider at `share` of its width, to move to other shares and lift.
  const fingerOn = async (share) => {
    const { page } = phone;
    const box = await page.locator('#volume').boundingBox();
    const to = (where) => page.mouse.move(box.x + box.width * where, box.y + box.height / 2);
    await to(share);
    await page.mouse.down();
    return { to, lift: () => page.mouse.up() };
  };
  return { ...phone, shown, hasReceived, forget, fingerOn };
}

// Lets the page handle what it has received and paint.
const twoFrames = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(resolve));
}));

describe('media screen in Chromium', { timeout: 120000 }, () => {
  let pulse;
  let server;
  let dragging;
  let watching;

  before(async () => {
    await assertPortFree();
    pulse = await startPulseAudio();
    await pulse.setSinkVolume(42);
    const env = { ...process.env, ...pulse.env };
    delete env.DISPLAY;
    server = startGlideon(env);
    const { key } = await readUrl(server);
    dragging = await openMediaPhone(key);
    watching = await openMediaPhone(key, dragging.browser);
  });

  after(async () => {
    await dragging?.browser.close();
    stopQuietly(server);
    pulse?.stop();
  });

  const pcIsAt = (volume) => eventually(async () => assert.equal(await pulse.sinkVolume(), volume),
    { timeout: 10000 });
  // Both phones show `volume` (what the PC reported, or where a drag settled).
  const bothShow = (volume) => eventually(async () => {
    for (const phone of [dragging, watching]) {
      assert.deepEqual(await phone.shown(), { value: volume, label: volume });
    }
  }, { timeout: 10000 });

  // A finger down on the dragging phone's slider at `from` and moved to `to`, resting there
  // until the PC has applied the value under it and reported it back.
  const holdAndSettle = async (from, to) => {
    const finger = await dragging.fingerOn(from);
    await finger.to(to);
    const held = (await dragging.shown()).value;
    dragging.forget();
    await pcIsAt(held);
    await dragging.hasReceived(held);
    return { finger, held };
  };

  test('shows the volume of the PC that the server reports', async () => {
    await bothShow(42);
  });

  test('a report while the finger holds the slider leaves it under the finger; the lift sets it',
    async () => {
      // The finger rests: the PC applies the value, reads it back, and every phone hears it.
      const { finger, held } = await holdAndSettle(0.42, 0.30);
      await eventually(async () => assert.equal((await watching.shown()).value, held),
        { timeout: 10000 });

      // The volume changes on the PC while the finger still holds the slider.
      watching.forget();
      await pulse.setSinkVolume(77);
      await watching.hasReceived(77);
      await dragging.hasReceived(77);
      await twoFrames(dragging.page);
      assert.deepEqual(await dragging.shown(), { value: held, label: held },
        'the report moved the slider under the finger');
      await eventually(async () => assert.equal((await watching.shown()).value, 77),
        { timeout: 10000 });

      // The finger moves on and lifts: where it lifts is where the PC goes, and both phones
      // show it once the PC has read it back.
      await finger.to(0.2);
      const lifted = (await dragging.shown()).value;
      assert.notEqual(lifted, held);
      await finger.lift();
      await pcIsAt(lifted);
      await bothShow(lifted);
    });

  test('a report after the lift moves every slider at once', async () => {
    await pulse.setSinkVolume(15);
    await bothShow(15);
  });

  test('the value the finger lifts on is sent even when the PC reported it meanwhile',
    async () => {
      // The finger holds about 60, which the PC applies and reports; then the PC moves 10 up on
      // its own; the finger lifts where it was, on a value the phone had sent already: sent
      // again, it brings the PC back.
      const { finger, held } = await holdAndSettle(0.15, 0.6);
      await pulse.setSinkVolume(held + 10);
      await dragging.hasReceived(held + 10);
      await finger.lift();
      await pcIsAt(held);
      await bothShow(held);
    });

  test('the arrow keys hold the slider the same way', async () => {
    const { page } = dragging;
    await pulse.setSinkVolume(50);
    await bothShow(50);
    await page.locator('#volume').focus();
    dragging.forget();
    await page.keyboard.down('ArrowLeft');
    await eventually(async () => assert.equal((await dragging.shown()).value, 49));
    await pcIsAt(49);
    await dragging.hasReceived(49);
    await pulse.setSinkVolume(80);
    await dragging.hasReceived(80);
    await twoFrames(page);
    assert.deepEqual(await dragging.shown(), { value: 49, label: 49 });
    await page.keyboard.up('ArrowLeft');
    await pcIsAt(49);
    await bothShow(49);
  });
});
