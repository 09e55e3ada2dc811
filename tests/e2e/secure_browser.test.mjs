// The phone page over https, as a phone that trusts the PC's local certificate authority
// meets it: Chromium with the CA from Glideon's own configuration folder in a private NSS
// database, the page opened under the PC's `.local` name (in the server certificate, mapped
// to 127.0.0.1 inside Chromium, so nothing but the trusted certificate makes the page
// secure). Runs against the real `glideon --headless` on a private Xvfb display.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { TEXTS } from '../../assets/web_assets/texts.js';
import { CHROMIUM, PHONE } from './support/chromium.mjs';
import {
  assertPortFree, eventually, readUrl, startGlideon, stopQuietly, waitForExit,
} from './support/glideon_process.mjs';
import { startXvfb } from './support/x11.mjs';

// The PC's name as the server certificate lists it (DNS names ignore case).
const SECURE_HOST = `${hostname().toLowerCase()}.local`;

describe('the secure page in Chromium that trusts the PC\'s CA', { timeout: 180000 }, () => {
  let xvfb;
  let server;
  let browser;
  let key;
  let configHome;
  let chromeHome;

  // Glideon with a new key; the CA in the configuration folder stays.
  const startServer = async () => {
    server = startGlideon({ ...process.env, DISPLAY: xvfb.display, XDG_CONFIG_HOME: configHome });
    ({ key } = await readUrl(server));
    await server.stderr.waitFor(/^Issued the TLS server certificate for /, { timeout: 15000 });
  };

  before(async () => {
    await assertPortFree();
    configHome = mkdtempSync(join(tmpdir(), 'glideon-secure-'));
    chromeHome = mkdtempSync(join(tmpdir(), 'glideon-chromium-home-'));
    xvfb = await startXvfb();
    await startServer();
    // Chromium on Linux takes the roots a user added from ~/.pki/nssdb.
    const nssdb = join(chromeHome, '.pki', 'nssdb');
    mkdirSync(nssdb, { recursive: true });
    execFileSync('certutil', ['-d', `sql:${nssdb}`, '-N', '--empty-password']);
    execFileSync('certutil', ['-d', `sql:${nssdb}`, '-A', '-t', 'C,,', '-n', 'glideon', '-i',
      join(configHome, 'glideon', 'ca.crt')]);
    browser = await chromium.launch({
      ...CHROMIUM,
      args: [...CHROMIUM.args, `--host-resolver-rules=MAP ${SECURE_HOST} 127.0.0.1`],
      env: { ...process.env, HOME: chromeHome },
    });
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    xvfb?.stop();
    rmSync(configHome, { recursive: true, force: true });
    rmSync(chromeHome, { recursive: true, force: true });
  });

  // A phone with the secure page open; `beforeLoad` runs on the page before it loads.
  const openSecurePhone = async ({ beforeLoad } = {}) => {
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    page.setDefaultTimeout(10000);
    const sockets = [];
    page.on('websocket', (socket) => sockets.push(socket.url()));
    await beforeLoad?.(page);
    await page.goto(`https://${SECURE_HOST}:8080/web?key=${key}`);
    await page.locator('.status[data-state="open"]').waitFor();
    return { context, page, sockets };
  };

  test('the page is a secure context over wss, and the air mouse sends the orientation set ' +
    'through the DevTools protocol to the PC', async () => {
    const { context, page, sockets } = await openSecurePhone();
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    assert.deepEqual(sockets, [`wss://${SECURE_HOST}:8080/?key=${key}`]);

    const devTools = await context.newCDPSession(page);
    const orient = (alpha, beta, gamma) =>
      devTools.send('DeviceOrientation.setDeviceOrientationOverride', { alpha, beta, gamma });
    await orient(10, 20, 30);
    const mark = server.stderr.mark;
    await page.locator('#gyro-toggle').tap();
    await eventually(async () =>
      assert.equal(await page.locator('#gyro-toggle').getAttribute('aria-pressed'), 'true'));
    assert.equal(await page.locator('#gyro-message').isVisible(), false);
    // Each orientation arrives before the next is set: the page sends the newest reading at
    // its own pace, so two set at once may arrive as one.
    await orient(15, 25, 40);
    await server.stderr.waitFor('Gyro data: alpha=15.0, beta=25.0, gamma=40.0',
      { from: mark, timeout: 10000 });
    await orient(20, 30, 50);
    await server.stderr.waitFor('Gyro data: alpha=20.0, beta=30.0, gamma=50.0',
      { from: mark, timeout: 10000 });

    // The settings screen knows the page is secure: no offer, the CA to trust.
    await page.locator('.tab[data-tab="settings"]').tap();
    assert.equal(await page.locator('#secure-on').isVisible(), true);
    assert.equal(await page.locator('#secure-offer').isVisible(), false);
    const certificate = await page.evaluate(async (url) => {
      const answer = await fetch(url);
      return { type: answer.headers.get('content-type'), body: await answer.text() };
    }, await page.locator('#ca-link').getAttribute('href'));
    assert.equal(certificate.type, 'application/x-x509-ca-cert');
    assert.match(certificate.body, /^-----BEGIN CERTIFICATE-----/);
    await context.close();
  });

  // iOS's two permission requests, stubbed: what the page calls, in order, with whether the
  // tap's user activation was still there, and when it starts listening to the sensor.
  const stubIosPermissions = (answer) => (page) => page.addInitScript((given) => {
    window.calls = [];
    const ask = (name) => () => {
      window.calls.push(`${name} permission, in tap: ${navigator.userActivation.isActive}`);
      return Promise.resolve(given);
    };
    DeviceOrientationEvent.requestPermission = ask('orientation');
    DeviceMotionEvent.requestPermission = ask('motion');
    const add = window.addEventListener.bind(window);
    window.addEventListener = (type, ...rest) => {
      if (type === 'deviceorientation' || type === 'devicemotion') {
        window.calls.push(`listens to ${type}`);
      }
      return add(type, ...rest);
    };
  }, answer);

  test('iOS: both motion permissions are asked for inside the tap, before any sensor ' +
    'listener; "denied" leaves the air mouse off with a clear message', async () => {
    const granted = await openSecurePhone({ beforeLoad: stubIosPermissions('granted') });
    await granted.page.locator('#gyro-toggle').tap();
    await eventually(async () =>
      assert.equal(await granted.page.locator('#gyro-toggle').getAttribute('aria-pressed'), 'true'));
    assert.deepEqual(await granted.page.evaluate(() => window.calls), [
      'orientation permission, in tap: true',
      'motion permission, in tap: true',
      'listens to deviceorientation',
    ]);
    await granted.context.close();

    const denied = await openSecurePhone({ beforeLoad: stubIosPermissions('denied') });
    await denied.page.locator('#gyro-toggle').tap();
    const message = denied.page.locator('#gyro-message-text');
    await eventually(async () => assert.equal(await message.textContent(), TEXTS.zh.gyroDenied));
    assert.equal(await message.isVisible(), true);
    assert.equal(await denied.page.locator('#gyro-secure-link').isVisible(), false);
    assert.equal(await denied.page.locator('#gyro-toggle').getAttribute('aria-pressed'), 'false');
    assert.deepEqual(await denied.page.evaluate(() => window.calls), [
      'orientation permission, in tap: true',
      'motion permission, in tap: true',
    ]);
    await denied.context.close();
  });

  test('the screen wake lock is taken while connected and visible, given back when hidden, ' +
    'and taken again when shown', async () => {
    // Chromium grants the real lock, but Playwright's pages never become hidden; so the page's
    // visibility is set here, and the real wake lock's requests and releases are recorded.
    const { context, page } = await openSecurePhone({
      beforeLoad: (phone) => phone.addInitScript(() => {
        window.wakeLockCalls = [];
        let visibility = 'visible';
        Object.defineProperty(document, 'visibilityState', { get: () => visibility });
        window.setVisibility = (state) => {
          visibility = state;
          document.dispatchEvent(new Event('visibilitychange'));
        };
        const request = navigator.wakeLock.request.bind(navigator.wakeLock);
        navigator.wakeLock.request = async (type) => {
          const lock = await request(type);
          window.wakeLockCalls.push(`granted ${type}`);
          lock.addEventListener('release', () => window.wakeLockCalls.push('released'));
          return lock;
        };
      }),
    });
    const calls = () => page.evaluate(() => window.wakeLockCalls);
    await eventually(async () => assert.deepEqual(await calls(), ['granted screen']));
    await page.evaluate(() => window.setVisibility('hidden'));
    await eventually(async () => assert.deepEqual(await calls(), ['granted screen', 'released']));
    await page.evaluate(() => window.setVisibility('visible'));
    await eventually(async () =>
      assert.deepEqual(await calls(), ['granted screen', 'released', 'granted screen']));
    await context.close();
  });

  test('after Glideon restarts, the page over https reconnects, finds its key refused and ' +
    'asks for a new scan', async () => {
    const { context, page } = await openSecurePhone();
    server.child.kill('SIGTERM');
    await waitForExit(server, 15000);
    await page.locator('.status[data-state="waiting"]').waitFor();
    await startServer();
    // The page retries by itself (at the latest after 10 s).
    await eventually(async () =>
      assert.equal(await page.locator('#banner-text').textContent(), TEXTS.zh.bannerRefused),
    { timeout: 20000 });
    assert.equal(await page.locator('.status').getAttribute('data-state'), 'refused');
    await context.close();
  });
});
