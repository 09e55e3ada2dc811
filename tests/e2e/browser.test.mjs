// The phone client in a real Chromium with phone emulation (touch), against the real
// `glideon --headless` on a private Xvfb display: touches on the page must move and click
// the X pointer, and the page must cope with a lost connection and a restarted PC side.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { chromium } from 'playwright-core';

import { FLAT_GAIN } from '../../assets/web_assets/acceleration.js';
import {
  assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly, waitForExit,
} from './support/glideon_process.mjs';
import { CHROMIUM, PHONE } from './support/chromium.mjs';
import { pointer, startClickRecorder, startXvfb, warpPointer } from './support/x11.mjs';

const run = promisify(execFile);
const BASE = 'http://127.0.0.1:8080';

// The frames the page sent, as parsed JSON next to the raw text.
function recordFrames(page) {
  const frames = [];
  page.on('websocket', (socket) => {
    socket.on('framesent', ({ payload }) => frames.push({ raw: payload, ...JSON.parse(payload) }));
  });
  return frames;
}

describe('phone client in Chromium', { timeout: 180000 }, () => {
  let xvfb;
  let recorder;
  let server;
  let browser;
  let context;
  let page;
  let cdp;
  let frames;
  let pageUrl;
  const env = () => ({ ...process.env, DISPLAY: xvfb.display });

  const startServer = async () => {
    server = startGlideon(env());
    const { key } = await readUrl(server);
    return `${BASE}/web?key=${key}`; // the printed host is the LAN address; tests use loopback
  };

  // Touches through Chromium's own input pipeline, as a touchscreen makes them.
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  const padCentre = async () => {
    const box = await page.locator('#pad').boundingBox();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  };
  const connected = () => eventually(async () => {
    assert.equal(await page.locator('#status-text').textContent(), '已连接');
  }, { timeout: 10000 });

  before(async () => {
    await assertPortFree();
    xvfb = await startXvfb();
    recorder = await startClickRecorder(xvfb.display);
    const url = await startServer();
    browser = await chromium.launch(CHROMIUM);
    context = await browser.newContext(PHONE);
    page = await context.newPage();
    page.setDefaultTimeout(10000);
    frames = recordFrames(page);
    cdp = await context.newCDPSession(page);
    pageUrl = url;
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    recorder?.stop();
    xvfb?.stop();
  });

  test('the page loads only with the right key', async () => {
    for (const query of ['?key=wrong', '', `?key=${pageUrl.slice(-8, -1)}`]) {
      const target = `${BASE}/web${query}`;
      const refused = await context.newPage();
      try {
        const answer = refused.waitForResponse((response) => response.url() === target);
        // Chromium shows its own error page for an empty 403 and reports the load as failed.
        await assert.rejects(refused.goto(target), /ERR_HTTP_RESPONSE_CODE_FAILURE/, query);
        assert.equal((await answer).status(), 403, query);
        assert.equal(await refused.locator('#app').count(), 0, `the app showed for ${query}`);
      } finally {
        await refused.close();
      }
    }
    const mark = server.stderr.mark;
    const answer = await page.goto(pageUrl);
    assert.equal(answer.status(), 200);
    await connected();
    await server.stderr.waitFor('Client connected. Total clients: 1', { from: mark });
  });

  test('a one-finger slide moves the X pointer by the finger travel times the gain', async () => {
    // Without pointer acceleration, so that the gain does not depend on the finger's speed.
    await page.locator('.tab[data-tab="settings"]').tap();
    await page.locator('#acceleration').tap();
    await page.locator('.tab[data-tab="trackpad"]').tap();
    await warpPointer(xvfb.display, 400, 300);
    const [x, y] = await padCentre();
    await touch('touchStart', [[x, y]]);
    for (let step = 1; step <= 20; step += 1) {
      await touch('touchMove', [[x + 5 * step, y + 3 * step]]);
    }
    await touch('touchEnd', []);
    const expected = { x: 400 + 100 * FLAT_GAIN, y: 300 + 60 * FLAT_GAIN };
    await eventually(async () => assert.deepEqual(await pointer(xvfb.display), expected));
    const moves = frames.filter((frame) => frame.type === 'mouse_move');
    assert.ok(moves.length > 0 && moves.length <= 21, `${moves.length} move frames`);
    assert.ok(moves.every(({ raw }) => /"deltaX":-?\d+,"deltaY":-?\d+\}/.test(raw)),
      'deltas are not integers');
  });

  test('taps click the button an X client sees, where the pointer is', async () => {
    const cases = [
      ['one-finger tap', 1, (x, y) => [[x, y]]],
      ['two-finger tap', 3, (x, y) => [[x - 40, y], [x + 40, y]]],
    ];
    for (const [name, button, fingers] of cases) {
      const at = await pointer(xvfb.display);
      const mark = recorder.lines.mark;
      const [x, y] = await padCentre();
      await touch('touchStart', fingers(x, y));
      await touch('touchEnd', []);
      await recorder.lines.waitFor(`press ${button} ${at.x} ${at.y}`, { from: mark, what: name });
      await recorder.lines.waitFor(`release ${button} ${at.x} ${at.y}`, { from: mark, what: name });
      // Tap apart, so that the next one is not taken for a double tap.
      await delay(400);
    }
  });

  test('typed text reaches the PC as text_input, an IME only when committed', async () => {
    await page.locator('.tab[data-tab="keyboard"]').tap();
    await page.locator('#text').tap();
    const texts = () => frames.filter((f) => f.type === 'text_input').map((f) => f.data.text);

    let first = texts().length;
    await page.keyboard.type('hi 你好');
    await eventually(() => assert.equal(texts().slice(first).join(''), 'hi 你好'));

    // Pinyin being composed stays on the phone; the chosen character goes out.
    first = texts().length;
    await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
    await delay(300);
    assert.deepEqual(texts().slice(first), [], 'composition text was sent');
    await cdp.send('Input.insertText', { text: '你' });
    await eventually(() => assert.deepEqual(texts().slice(first), ['你']));

    await page.keyboard.press('Enter');
    await eventually(() => assert.deepEqual(frames.at(-1).data, { key: 'Enter' }));
    assert.equal(await page.locator('#text').inputValue(), '');
  });

  test('the volume slider sends whole numbers', async () => {
    await page.locator('.tab[data-tab="media"]').tap();
    // The tests give glideon no sound server: it reports its fallback volume.
    await eventually(async () => {
      assert.equal(await page.locator('#volume-value').textContent(), '50');
    });
    const box = await page.locator('#volume').boundingBox();
    const mark = server.stderr.mark;
    const first = frames.length;
    await page.touchscreen.tap(box.x + box.width * 0.3, box.y + box.height / 2);
    const sent = await eventually(() => {
      const volumes = frames.slice(first).filter((f) => f.type === 'media_control');
      assert.ok(volumes.length > 0, 'no media_control frame');
      return volumes;
    });
    for (const { raw, data } of sent) {
      assert.match(raw, /^\{"type":"media_control","data":\{"action":"volume","value":\d+\}\}$/);
      assert.ok(data.value >= 20 && data.value <= 40, `volume ${data.value} for a tap at 30%`);
    }
    assert.equal(await page.locator('#volume-value').textContent(), String(sent.at(-1).data.value));
    await server.stderr.waitFor(`Setting volume to ${sent.at(-1).data.value}%`, { from: mark });
  });

  test('after the network drops the connection, the page reconnects by itself', async () => {
    await page.locator('.tab[data-tab="trackpad"]').tap();
    const mark = server.stderr.mark;
    // Abort the browser's TCP connections to the server, as a Wi-Fi hiccup would.
    await run('ss', ['-K', 'dst', '127.0.0.1', 'dport', '=', '8080']);
    await server.stderr.waitFor('Client disconnected. Total clients: 0', { from: mark });
    await server.stderr.waitFor('Client connected. Total clients: 1',
      { from: mark, timeout: 10000 });
    await connected();
    const at = await pointer(xvfb.display);
    const clicks = recorder.lines.mark;
    const [x, y] = await padCentre();
    await touch('touchStart', [[x, y]]);
    await touch('touchEnd', []);
    await recorder.lines.waitFor(`press 1 ${at.x} ${at.y}`, { from: clicks });
  });

  test('a stopped PC side is reported as unreachable, a restarted one as a stale key', async () => {
    server.child.kill('SIGTERM');
    await waitForExit(server, 10000);
    const banner = page.locator('#banner-text');
    await eventually(async () => assert.match(await banner.textContent(), /^无法连接电脑/),
      { timeout: 10000 });
    assert.equal(await page.locator('#status-text').textContent(), '已断开');

    // A new run has a new key: the old page is refused and says to scan again.
    const url = await startServer();
    await eventually(async () => assert.match(await banner.textContent(), /^链接已失效/),
      { timeout: 15000 });
    const mark = server.stderr.mark;
    await page.goto(url);
    await connected();
    await server.stderr.waitFor('Client connected. Total clients: 1', { from: mark });
    assert.equal(await page.locator('#banner').isHidden(), true);
  });
});
