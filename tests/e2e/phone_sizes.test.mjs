// The phone client as a phone really opens it: from a host name that is not this machine
// (mapped to 127.0.0.1 inside Chromium), so the page is not a secure context, at the sizes of
// small and large phones, in landscape and on tablets, in Chinese and in English. Runs
// against the real `glideon --headless` on a private Xvfb display.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { TEXTS } from '../../assets/web_assets/texts.js';
import { LAN_CHROMIUM, LAN_HOST, PHONE } from './support/chromium.mjs';
import {
  assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly, waitForExit,
} from './support/glideon_process.mjs';
import { pointer, startClickRecorder, startXvfb, warpPointer } from './support/x11.mjs';

const VIEWS = ['trackpad', 'keyboard', 'media', 'settings'];
const SIZES = [[320, 568], [390, 844], [844, 390], [768, 1024], [1024, 768]];
const CJK = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;

// What is wrong with the layout of the screen on show, as a list of findings (empty when
// all is well). Every control of the screen and the tab bar is brought into view the way a
// user would scroll to it and must then be the element a finger there would touch.
function layoutFindings() {
  const findings = [];
  const view = document.querySelector('.view:not([hidden])');
  const name = view.dataset.view;
  if (document.documentElement.scrollWidth > innerWidth) {
    findings.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  }
  if (view.scrollWidth > view.clientWidth) {
    findings.push(`${name} scrolls sideways (${view.scrollWidth} > ${view.clientWidth})`);
  }
  for (const round of view.querySelectorAll('.round')) {
    const { width, height } = round.getBoundingClientRect();
    if (Math.abs(width - height) > 0.5) {
      findings.push(`${round.dataset.media} is ${width}x${height}, not round`);
    }
  }
  // Lines taken by each piece of text of a label (an icon above a text is fine; a text that
  // wraps is not).
  const wrapped = (element) => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node.textContent.trim() !== '') {
        const range = document.createRange();
        range.selectNodeContents(node);
        const bottoms = new Set([...range.getClientRects()].map((rect) => Math.round(rect.bottom)));
        if (bottoms.size > 1) {
          return `"${node.textContent.trim()}" takes ${bottoms.size} lines`;
        }
      }
    }
    return null;
  };
  for (const label of [...view.querySelectorAll('button'), ...document.querySelectorAll('.tab')]) {
    const finding = wrapped(label);
    if (finding !== null) {
      findings.push(finding);
    }
    if (label.scrollWidth > label.clientWidth + 1) {
      findings.push(`"${label.textContent.trim()}" does not fit its button`);
    }
  }
  const controls = [...view.querySelectorAll('button, input'), ...document.querySelectorAll('.tab')]
    .filter((control) => control.getClientRects().length > 0);
  const tabs = document.querySelector('.tabs').getBoundingClientRect();
  for (const control of controls) {
    control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const box = control.getBoundingClientRect();
    const what = control.id || control.dataset.key || control.dataset.media || control.dataset.tab ||
      control.textContent.trim();
    const inTabs = control.classList.contains('tab');
    if (box.left < 0 || box.right > innerWidth || box.top < 0 ||
      box.bottom > (inTabs ? innerHeight : tabs.top) + 0.5) {
      findings.push(`${what} is out of sight at ${JSON.stringify(box)}`);
      continue;
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (!control.contains(hit) && !(hit?.control === control)) {
      findings.push(`${what} is covered by ${hit?.className || hit?.tagName}`);
    }
  }
  view.scrollTop = 0;
  return findings;
}

// Whether the toast on show overlaps any control of the screen or the tab bar.
function toastFindings() {
  const toast = document.getElementById('toast');
  if (toast.hidden) {
    return ['no toast on show'];
  }
  const over = toast.getBoundingClientRect();
  const view = document.querySelector('.view:not([hidden])');
  const shown = view.getBoundingClientRect(); // what is scrolled out of the view is not seen
  const findings = [];
  for (const control of [...view.querySelectorAll('button, input'), ...document.querySelectorAll('.tab')]) {
    const box = control.getBoundingClientRect();
    const top = control.classList.contains('tab') ? box.top : Math.max(box.top, shown.top);
    if (box.width > 0 && box.left < over.right && over.left < box.right && top < over.bottom &&
      over.top < box.bottom) {
      findings.push(`the toast covers ${control.id || control.dataset.tab || control.textContent.trim()}`);
    }
  }
  return findings;
}

describe('phone client at real sizes, from a LAN host name', { timeout: 300000 }, () => {
  let xvfb;
  let recorder; // a window over the screen, so the X pointer can be placed
  let server;
  let browser;
  let key;
  let configHome;
  const env = () => ({ ...process.env, DISPLAY: xvfb.display, XDG_CONFIG_HOME: configHome });

  const startServer = async () => {
    server = startGlideon(env());
    ({ key } = await readUrl(server));
  };

  // A phone of the given size and language with the page open and connected.
  const openPhone = async ({ width = 390, height = 844, locale = 'zh-CN', beforeLoad } = {}) => {
    const context = await browser.newContext({ ...PHONE, viewport: { width, height }, locale });
    const page = await context.newPage();
    page.setDefaultTimeout(10000);
    await beforeLoad?.(page);
    await page.goto(`http://${LAN_HOST}:8080/web?key=${key}`);
    await page.locator('.status[data-state="open"]').waitFor();
    return { context, page };
  };
  const showTab = (page, view) => page.locator(`.tab[data-tab="${view}"]`).tap();

  before(async () => {
    await assertPortFree();
    configHome = mkdtempSync(join(tmpdir(), 'glideon-phone-'));
    xvfb = await startXvfb();
    recorder = await startClickRecorder(xvfb.display);
    await startServer();
    browser = await chromium.launch(LAN_CHROMIUM);
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    recorder?.stop();
    xvfb?.stop();
    rmSync(configHome, { recursive: true, force: true });
  });

  test('every screen fits each size: no sideways scrolling, round buttons, one-line labels, ' +
    'every control reachable; landscape shows the keyboard and media without scrolling', async () => {
    const findings = [];
    for (const [width, height] of SIZES) {
      for (const locale of ['zh-CN', 'en-US']) {
        const { context, page } = await openPhone({ width, height, locale });
        assert.equal(await page.evaluate(() => window.isSecureContext), false,
          'the page under a LAN host name must not be a secure context');
        for (const view of VIEWS) {
          await showTab(page, view);
          const at = `${width}x${height} ${locale} ${view}: `;
          findings.push(...(await page.evaluate(layoutFindings)).map((finding) => at + finding));
          const scrolls = await page.locator(`#view-${view}`)
            .evaluate((element) => element.scrollHeight > element.clientHeight);
          if (width > height && height < 500 && (view === 'keyboard' || view === 'media') && scrolls) {
            findings.push(`${at}needs scrolling in landscape`);
          }
        }
        await context.close();
      }
    }
    assert.deepEqual(findings, []);
  });

  test('a toast, such as the one after switching start-at-login, hides no control', async () => {
    const findings = [];
    for (const [width, height] of SIZES) {
      const { context, page } = await openPhone({ width, height });
      await showTab(page, 'settings');
      await page.locator('#auto-start').tap();
      for (const view of ['trackpad', 'settings']) {
        await showTab(page, view);
        findings.push(...(await page.evaluate(toastFindings))
          .map((finding) => `${width}x${height} ${view}: ${finding}`));
      }
      await context.close();
    }
    assert.deepEqual(findings, []);
  });

  test('the air mouse explains that the browser gives motion sensors only to secure pages ' +
    'and offers the secure page, as the settings screen does', async () => {
    for (const [locale, language] of [['zh-CN', 'zh'], ['en-GB', 'en']]) {
      const { context, page } = await openPhone({ locale });
      // No certificate can carry LAN_HOST: the PC offers its own .local name instead.
      const name = hostname().toLowerCase();
      assert.match(name, /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/,
        'the test needs a host name that is one plain DNS label');
      const securePage = `https://${name}.local:8080/web?key=${key}`;
      // The PC's answer names the secure page (asked for as the page loads).
      await page.locator('#secure-link[href]').waitFor({ state: 'attached' });
      await page.locator('#gyro-toggle').tap();
      const message = page.locator('#gyro-message-text');
      await eventually(async () => assert.equal(await message.textContent(),
        TEXTS[language].gyroInsecure, locale));
      assert.equal(await message.isVisible(), true);
      assert.equal(await page.locator('#gyro-toggle').getAttribute('aria-pressed'), 'false');
      const offer = page.locator('#gyro-secure-link');
      assert.equal(await offer.isVisible(), true);
      assert.equal(await offer.textContent(), TEXTS[language].openSecurePage);
      assert.equal(await offer.getAttribute('href'), securePage);

      await showTab(page, 'settings');
      const link = page.locator('#secure-link');
      assert.equal(await link.isVisible(), true);
      assert.equal(await link.getAttribute('href'), securePage);
      assert.equal(await page.locator('#secure-offer .note').textContent(),
        TEXTS[language].secureWhy);
      assert.equal(await page.locator('#secure-on').isVisible(), false);
      assert.equal(await page.locator('#secure-not-here').isVisible(), false);
      assert.equal(await page.locator('#ca-link').getAttribute('href'), `/ca.crt?key=${key}`);
      await context.close();
    }
  });

  test('a tap\'s ripple does not play again when the trackpad is shown again', async () => {
    const { context, page } = await openPhone();
    const box = await page.locator('#pad').boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    const ripple = page.locator('#pad-ripple');
    const running = () => ripple.evaluate((element) => element.getAnimations().length);
    await eventually(async () => assert.equal(await running(), 0, 'the ripple did not end'));
    for (const view of ['keyboard', 'trackpad']) {
      await showTab(page, view);
    }
    await delay(50);
    assert.equal(await running(), 0, 'the old ripple plays again');
    assert.equal(await ripple.evaluate((element) => getComputedStyle(element).opacity), '0');
    await context.close();
  });

  test('the volume shows no value, on the slider either, until the PC reports one', async () => {
    let socket = null;
    const { context, page } = await openPhone({
      beforeLoad: (phone) => phone.routeWebSocket(/\/\?key=/, (route) => {
        // The PC's own report (its only message) is held back: the test decides when one comes.
        route.connectToServer().onMessage(() => {});
        socket = route;
      }),
    });
    await showTab(page, 'media');
    const slider = page.locator('#volume');
    // What the slider looks like with the value set underneath it (no input event).
    const looks = async (value) => {
      await slider.evaluate((element, v) => { element.value = String(v); }, value);
      return slider.screenshot();
    };
    assert.equal(await page.locator('#volume-value').textContent(), '--');
    assert.ok((await looks(10)).equals(await looks(90)), 'the slider shows a value before any');

    socket.send('{"type":"volume_update","data":{"value":37}}');
    await eventually(async () => assert.equal(await page.locator('#volume-value').textContent(), '37'));
    assert.equal(await slider.inputValue(), '37');
    assert.ok(!(await looks(10)).equals(await looks(90)), 'the slider shows no value once known');
    await context.close();
  });

  test('the page speaks the browser\'s language: Chinese for Chinese, English otherwise', async () => {
    const cases = [
      ['zh-CN', 'zh', 'zh-CN'], ['zh-TW', 'zh', 'zh-CN'], ['en-US', 'en', 'en'], ['de-DE', 'en', 'en'],
    ];
    for (const [locale, language, lang] of cases) {
      const { context, page } = await openPhone({ locale });
      const shown = await page.evaluate(() => {
        const attributes = [...document.querySelectorAll('[aria-label], [title], [placeholder]')]
          .flatMap((element) => ['aria-label', 'title', 'placeholder']
            .map((name) => element.getAttribute(name)).filter(Boolean));
        const visible = [...document.querySelectorAll('.view, .tabs, .top, dialog')]
          .map((element) => element.textContent).join(' ');
        return { lang: document.documentElement.lang, title: document.title, attributes, visible };
      });
      assert.equal(shown.lang, lang, locale);
      assert.equal(shown.title, TEXTS[language].pageTitle, locale);
      assert.equal(await page.locator('#status-text').textContent(), TEXTS[language].statusOpen);
      assert.equal((await page.locator('.tab[data-tab="media"]').textContent()).trim(),
        TEXTS[language].tabMedia);
      if (language === 'en') {
        assert.doesNotMatch(shown.visible, CJK, `${locale}: Chinese on the page`);
        for (const attribute of shown.attributes) {
          assert.doesNotMatch(attribute, CJK, `${locale}: Chinese in "${attribute}"`);
        }
      }
      await context.close();
    }
  });

  test('a slow 100 px slide moves the pointer less than a fast one, both the same way; ' +
    'without acceleration both move alike', async (t) => {
    const { context, page } = await openPhone();
    const cdp = await context.newCDPSession(page);
    // Touches carry their own time stamps, so that the finger's speed does not depend on how
    // fast this machine delivers them.
    const touch = (type, points, at) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })), timestamp: at / 1000 });
    const box = await page.locator('#pad').boundingBox();
    const [x, y] = [Math.round(box.x + 20), Math.round(box.y + box.height / 2)];
    // 100 px to the right in 20 steps: slowly, 40 ms apart (125 px/s), or fast, 2 ms apart
    // (2500 px/s).
    const slide = async ({ msPerStep }) => {
      await warpPointer(xvfb.display, 300, 300);
      await eventually(async () => assert.deepEqual(await pointer(xvfb.display), { x: 300, y: 300 }));
      const start = Date.now();
      await touch('touchStart', [[x, y]], start);
      for (let step = 1; step <= 20; step += 1) {
        await touch('touchMove', [[x + 5 * step, y]], start + step * msPerStep);
      }
      await touch('touchEnd', [], start + 21 * msPerStep);
      await delay(300);
      const at = await pointer(xvfb.display);
      return { dx: at.x - 300, dy: at.y - 300 };
    };
    const slow = await slide({ msPerStep: 40 });
    const fast = await slide({ msPerStep: 2 });
    assert.equal(slow.dy, 0);
    assert.equal(fast.dy, 0);
    assert.ok(slow.dx > 90 && slow.dx < 130, `slow slide moved ${slow.dx} px`);
    assert.ok(fast.dx > slow.dx * 2, `fast ${fast.dx} px, slow ${slow.dx} px`);
    t.diagnostic(`100 px slides move the pointer ${slow.dx} px slowly, ${fast.dx} px fast`);

    await showTab(page, 'settings');
    await page.locator('#acceleration').tap();
    await showTab(page, 'trackpad');
    const flatSlow = await slide({ msPerStep: 40 });
    const flatFast = await slide({ msPerStep: 2 });
    assert.deepEqual(flatSlow, { dx: 150, dy: 0 });
    assert.deepEqual(flatFast, { dx: 150, dy: 0 });
    await context.close();
  });

  // Last: it stops the PC side.
  test('the retry countdown reads cleanly, and a stale key offers no retry', async () => {
    const { context, page } = await openPhone();
    const banner = page.locator('#banner-text');
    const retry = page.locator('#retry');
    server.child.kill('SIGTERM');
    await waitForExit(server, 10000);
    await eventually(async () => assert.match(await banner.textContent(),
      /^无法连接电脑。.*正在运行。\d+ 秒后重试。$/), { timeout: 10000 });
    assert.equal(await retry.isVisible(), true, 'an unreachable PC offers a retry');

    await startServer(); // a new key: the open page's key is stale
    await eventually(async () => assert.match(await banner.textContent(), /^链接已失效/),
      { timeout: 15000 });
    assert.equal(await retry.isVisible(), false, 'a retry that cannot succeed is offered');
    await context.close();
  });
});
