// Two-finger scrolling in a real Chromium (Playwright, phone emulation with touch) against the
// real `glideon --headless` on a private Xvfb: the slide must turn the X wheel (buttons 4 to
// 7 at the click recorder) in the direction the settings ask for, a flung slide must keep
// going until the next touch, and a two-finger tap must still right-click.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { SCROLL_PIXELS_PER_NOTCH } from '../../assets/web_assets/trackpad.js';
import {
  assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly,
} from './support/glideon_process.mjs';
import { connected, openPhone } from './support/chromium.mjs';
import { pointer, startClickRecorder, startXvfb, warpPointer } from './support/x11.mjs';

const WHEEL_BUTTONS = { 4: 'up', 5: 'down', 6: 'left', 7: 'right' };

describe('two-finger scrolling in Chromium', { timeout: 180000 }, () => {
  let xvfb;
  let recorder;
  let server;
  let browser;
  let page;
  let cdp;
  const scrolls = []; // {at, deltaX, deltaY} of every mouse_scroll frame the page sent

  // Touches carry their own time stamps (`at`, ms since the epoch; now by default), so that
  // a slide's speed and a finger's rest do not depend on how fast this machine delivers them.
  const touch = (type, points, at = Date.now()) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })), timestamp: at / 1000 });
  const padCentre = async () => {
    const box = await page.locator('#pad').boundingBox();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  };
  // Two fingers 80 px apart slide together by (dx, dy) in ten steps; with `rest` they stay
  // still for a moment before lifting, so nothing is flung.
  const twoFingerSlide = async (dx, dy, { rest }) => {
    const [x, y] = await padCentre();
    const fingers = (share) => [[x - 40 + dx * share, y + dy * share],
      [x + 40 + dx * share, y + dy * share]];
    // Ten steps 16 ms apart, as a phone samples a slide.
    const start = Date.now();
    await touch('touchStart', fingers(0), start);
    for (let step = 1; step <= 10; step += 1) {
      await touch('touchMove', fingers(step / 10), start + 16 * step);
    }
    if (rest) {
      await delay(250);
      await touch('touchEnd', [], Math.max(Date.now(), start + 160 + 250));
    } else {
      await touch('touchEnd', [], start + 176);
    }
    return Date.now();
  };
  // The wheel clicks the X client saw since `mark`, by direction.
  const wheelClicks = (mark) => recorder.lines.since(mark)
    .map((line) => /^press (\d+) /.exec(line)?.[1])
    .filter((button) => button in WHEEL_BUTTONS)
    .map((button) => WHEEL_BUTTONS[button]);
  const sumSince = (first) => scrolls.slice(first)
    .reduce(([x, y], frame) => [x + frame.deltaX, y + frame.deltaY], [0, 0]);
  const showView = (name) => page.locator(`.tab[data-tab="${name}"]`).tap();

  before(async () => {
    await assertPortFree();
    xvfb = await startXvfb();
    recorder = await startClickRecorder(xvfb.display);
    server = startGlideon({ ...process.env, DISPLAY: xvfb.display });
    const { key } = await readUrl(server);
    const recordScrolls = (phone) => phone.on('websocket', (socket) => {
      socket.on('framesent', ({ payload }) => {
        const frame = JSON.parse(payload);
        if (frame.type === 'mouse_scroll') {
          scrolls.push({ at: Date.now(), ...frame.data });
        }
      });
    });
    let context;
    ({ browser, context, page } = await openPhone(key, { watch: recordScrolls }));
    cdp = await context.newCDPSession(page);
    await connected(page);
    await warpPointer(xvfb.display, 400, 300);
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    recorder?.stop();
    xvfb?.stop();
  });

  test('a two-finger slide turns the wheel by speed and direction, natural scrolling reversed',
    async () => {
      const travel = 110; // 4.4 notches at speed 50
      const cases = [
        // name, natural scrolling, scroll speed, finger travel, wheel direction
        ['fingers up scroll up', false, 50, [0, -travel], 'up'],
        ['fingers down scroll down', false, 50, [0, travel], 'down'],
        ['fingers right scroll right', false, 50, [travel, 0], 'right'],
        ['twice the speed, twice the notches', false, 100, [0, travel], 'down'],
        ['natural: fingers up scroll down', true, 50, [0, -travel], 'down'],
        ['natural: fingers left scroll right', true, 50, [-travel, 0], 'right'],
        ['natural: fingers right scroll left', true, 50, [travel, 0], 'left'],
      ];
      for (const [name, natural, speed, [dx, dy], direction] of cases) {
        await showView('settings');
        if (await page.locator('#natural-scrolling').isChecked() !== natural) {
          await page.locator('#natural-scrolling').tap();
        }
        await page.locator('#scroll-speed').fill(String(speed));
        await showView('trackpad');

        const mark = recorder.lines.mark;
        const first = scrolls.length;
        const lifted = await twoFingerSlide(dx, dy, { rest: true });
        // The frames carry the finger travel in notches, exactly but for less than 1/120 kept
        // back on the phone, now and from the case before.
        const near = (sent, wanted) => Math.abs(sent - wanted) < 2 / 120;
        const notches = (speed / 50) * (travel / SCROLL_PIXELS_PER_NOTCH);
        const sign = natural ? -1 : 1;
        const [sentX, sentY] = sumSince(first);
        assert.ok(near(sentX, (sign * dx * notches) / travel), `${name}: x ${sentX}`);
        assert.ok(near(sentY, (sign * dy * notches) / travel), `${name}: y ${sentY}`);
        // One click per whole notch, give or take what the PC carried from the case before.
        const whole = Math.floor(notches);
        await eventually(() => assert.ok(wheelClicks(mark).length >= whole - 1, name));
        await delay(300);
        const clicks = wheelClicks(mark);
        assert.ok(clicks.length >= whole - 1 && clicks.length <= whole + 1,
          `${name}: ${clicks.length} clicks for ${notches} notches`);
        assert.ok(clicks.every((click) => click === direction), `${name}: ${clicks}`);
        assert.ok(scrolls.slice(first).every(({ at }) => at < lifted + 100),
          `${name}: fingers that rested before lifting were flung`);
      }
    });

  test('the scroll settings are kept on the phone', async () => {
    await page.reload();
    await connected(page);
    await showView('settings');
    assert.equal(await page.locator('#natural-scrolling').isChecked(), true);
    assert.equal(await page.locator('#scroll-speed').inputValue(), '50');
    assert.equal(await page.locator('#scroll-speed-value').textContent(), '50');
    await page.locator('#natural-scrolling').tap();
    await showView('trackpad');
  });

  test('a flung slide keeps scrolling after the fingers lift, until the next touch', async () => {
    const mark = recorder.lines.mark;
    const first = scrolls.length;
    const lifted = await twoFingerSlide(0, 150, { rest: false });
    await eventually(() => assert.ok(scrolls.slice(first).some(({ at }) => at > lifted + 50),
      'nothing was sent after the fingers lifted'));
    const [x, y] = await padCentre();
    await touch('touchStart', [[x, y]]);
    await delay(100);
    const caught = scrolls.length;
    await delay(400);
    assert.equal(scrolls.length, caught, 'the scroll went on under a resting finger');
    for (let step = 1; step <= 4; step += 1) {
      await touch('touchMove', [[x + 10 * step, y]]); // moves the pointer: no click
    }
    await touch('touchEnd', []);
    const [, sentY] = sumSince(first);
    assert.ok(sentY > 150 / SCROLL_PIXELS_PER_NOTCH, `only ${sentY} notches for a fling`);
    const clicks = wheelClicks(mark);
    assert.ok(clicks.length >= 6 && clicks.every((click) => click === 'down'), `${clicks}`);
  });

  test('a two-finger tap still right-clicks where the pointer is', async () => {
    await delay(400); // not taken for a double tap
    const at = await pointer(xvfb.display);
    const mark = recorder.lines.mark;
    const first = scrolls.length;
    const [x, y] = await padCentre();
    await touch('touchStart', [[x - 40, y], [x + 40, y]]);
    await touch('touchEnd', []);
    await recorder.lines.waitFor(`press 3 ${at.x} ${at.y}`, { from: mark });
    await recorder.lines.waitFor(`release 3 ${at.x} ${at.y}`, { from: mark });
    assert.equal(scrolls.length, first, 'a tap scrolled');
    assert.deepEqual(wheelClicks(mark), []);
  });
});
