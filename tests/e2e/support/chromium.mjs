// How the tests start Debian's Chromium, and the phone it emulates.
import { chromium } from 'playwright-core';

// Flags that keep Chromium from reaching out to the internet (the closed network refuses
// it) and from needing a sandbox when run as root.
export const CHROMIUM = {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
};
export const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  locale: 'zh-CN',
};

// The PC under a host name, as a phone on the LAN reaches it; only a Chromium started with
// LAN_CHROMIUM resolves it (to loopback). Unlike 127.0.0.1, a page from it is not a secure
// context, just as on a real phone.
export const LAN_HOST = 'glideon-pc.home.arpa';
export const LAN_CHROMIUM = {
  ...CHROMIUM,
  args: [...CHROMIUM.args, `--host-resolver-rules=MAP ${LAN_HOST} 127.0.0.1`],
};

// A phone with the page of the Glideon on this machine open (the key from its printed URL).
// `watch` runs on the new page before it loads, to listen to what it sends. A second phone
// may share the first one's `browser` (a context of its own is a phone of its own).
export async function openPhone(key, { watch, browser: shared } = {}) {
  const browser = shared ?? await chromium.launch(CHROMIUM);
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  watch?.(page);
  await page.goto(`http://127.0.0.1:8080/web?key=${key}`);
  return { browser, context, page };
}

// Waits until the page says that its control connection is open.
export const connected = (page) => page.locator('.status[data-state="open"]').waitFor();
