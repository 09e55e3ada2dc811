// Unit tests of the way from the plain-http page to the secure one, and of the screen wake
// lock's life: taken while the page is visible and connected, given back otherwise.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  caCertificateUrl, secureOffer, secureUrlRequest,
} from '../../assets/web_assets/secure_page.js';
import { setupWakeLock } from '../../assets/web_assets/wake_lock.js';

describe('secure page URL', () => {
  test('asked of the PC with the page key; nothing for a page without key', () => {
    assert.equal(secureUrlRequest('?key=0a1b2c3d'), '/secure_url?key=0a1b2c3d');
    assert.equal(secureUrlRequest('?x=1&key=a%26b'), '/secure_url?key=a%26b');
    assert.equal(secureUrlRequest(''), null);
    assert.equal(secureUrlRequest('?key='), null);
  });

  test('a plain page offers the URL the PC names, or says that there is none here; a secure ' +
    'page offers nothing', () => {
    const byName = { url: 'https://glideon-pc.local:8080/web?key=ab' };
    const cases = [
      [{ protocol: 'http:', secure: false }, byName,
        { page: 'https://glideon-pc.local:8080/web?key=ab', notHere: false }],
      [{ protocol: 'http:', secure: false }, { url: null }, { page: null, notHere: true }],
      // Only an https URL is ever offered, whatever the answer holds.
      [{ protocol: 'http:', secure: false }, { url: 'javascript:alert(1)' },
        { page: null, notHere: true }],
      [{ protocol: 'http:', secure: false }, null, { page: null, notHere: true }],
      // Loopback over http is a secure context already; so is the page over https.
      [{ protocol: 'http:', secure: true }, byName, { page: null, notHere: false }],
      [{ protocol: 'https:', secure: true }, { url: null }, { page: null, notHere: false }],
    ];
    for (const [page, answer, expected] of cases) {
      assert.deepEqual(secureOffer(page, answer), expected,
        `${JSON.stringify(page)} ${JSON.stringify(answer)}`);
    }
  });

  test('the CA certificate is asked for with the page key', () => {
    assert.equal(caCertificateUrl('?key=0a1b2c3d'), '/ca.crt?key=0a1b2c3d');
    assert.equal(caCertificateUrl('?key=a b'), '/ca.crt?key=a%20b');
    assert.equal(caCertificateUrl(''), null);
  });
});

// A browser as far as the wake lock sees it: the page's visibility, and a wake lock whose
// requests are granted or refused and recorded.
function fakeBrowser({ secure = true, refuse = false } = {}) {
  const calls = [];
  const listeners = new Set();
  const doc = {
    visibilityState: 'visible',
    addEventListener: (type, listener) => listeners.add(listener),
  };
  const makeLock = () => {
    const onRelease = [];
    return {
      addEventListener: (type, listener) => onRelease.push(listener),
      release: async () => {
        calls.push('release');
        onRelease.forEach((listener) => listener());
      },
      // The browser gives it back by itself (a hidden page).
      dropByBrowser: () => onRelease.forEach((listener) => listener()),
    };
  };
  let lastLock = null;
  const win = {
    isSecureContext: secure,
    navigator: {
      wakeLock: {
        request: async (type) => {
          calls.push(`request ${type}`);
          if (refuse) {
            throw new Error('battery saver');
          }
          lastLock = makeLock();
          return lastLock;
        },
      },
    },
  };
  const logged = [];
  const setVisible = async (visible) => {
    doc.visibilityState = visible ? 'visible' : 'hidden';
    listeners.forEach((listener) => listener());
    await settle();
  };
  return { win, doc, calls, logged, log: { info: (line) => logged.push(line) }, setVisible,
    lastLock: () => lastLock };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

describe('screen wake lock', () => {
  test('taken when connected and visible, given back when hidden or disconnected, taken again ' +
    'when shown', async () => {
    const phone = fakeBrowser();
    const lock = setupWakeLock(phone);
    assert.equal(lock.available, true);
    await settle();
    assert.deepEqual(phone.calls, [], 'nothing before the connection opens');

    lock.setConnected(true);
    await settle();
    lock.setConnected(true); // a second report of the same state takes no second lock
    await settle();
    assert.deepEqual(phone.calls, ['request screen']);

    await phone.setVisible(false);
    assert.deepEqual(phone.calls, ['request screen', 'release']);
    await phone.setVisible(true);
    assert.deepEqual(phone.calls, ['request screen', 'release', 'request screen']);

    // Released by the browser on its own: shown again, the page asks again.
    phone.lastLock().dropByBrowser();
    await phone.setVisible(true);
    assert.equal(phone.calls.filter((call) => call === 'request screen').length, 3);

    lock.setConnected(false);
    await settle();
    assert.equal(phone.calls.at(-1), 'release');
    await phone.setVisible(true);
    assert.equal(phone.calls.at(-1), 'release', 'no lock while disconnected');
  });

  test('a page hidden while its request is pending gives the lock back at once', async () => {
    const phone = fakeBrowser();
    const lock = setupWakeLock(phone);
    lock.setConnected(true);
    phone.doc.visibilityState = 'hidden'; // before the request resolves
    await settle();
    await settle();
    assert.deepEqual(phone.calls, ['request screen', 'release']);
  });

  test('a refusal goes to the console only; over http nothing is asked for', async () => {
    const refused = fakeBrowser({ refuse: true });
    setupWakeLock(refused).setConnected(true);
    await settle();
    assert.deepEqual(refused.calls, ['request screen']);
    assert.deepEqual(refused.logged, ['Screen wake lock not granted: battery saver']);

    const plain = fakeBrowser({ secure: false });
    const lock = setupWakeLock(plain);
    assert.equal(lock.available, false);
    lock.setConnected(true);
    await settle();
    assert.deepEqual(plain.calls, []);
  });
});
