// The phone's keyboard tab in a real Chromium against the real `glideon --headless` on a
// private Xvfb display: what is typed on the phone must arrive at an X client that holds the
// keyboard focus (X11_KEY_RECORDER) as the same text.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import {
  assertPortFree, delay, LineLog, readUrl, startGlideon, stopQuietly,
} from './support/glideon_process.mjs';
import { connected, openPhone } from './support/chromium.mjs';
import { startXvfb } from './support/x11.mjs';

// The key recorder's lines ("key KEYSYM MODIFIERS TEXT") as typed text; a key with Ctrl or Alt,
// or one without a character, as "<C+a>" or "<Delete>".
function typed(lines) {
  return lines.filter((line) => line.startsWith('key ')).map((line) => {
    const [, , modifiers, text] = line.split(' ');
    const character = { space: ' ', '\\n': '\n' }[text] ?? text;
    const held = modifiers.replace(/[-S]/g, '');
    return held ? `<${held}+${character}>` : character;
  }).join('');
}

async function startKeyRecorder(display) {
  const child = spawn(process.env.X11_KEY_RECORDER, [],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, DISPLAY: display } });
  const lines = new LineLog(child.stdout);
  await lines.waitFor('ready', { timeout: 10000, what: 'the key recorder' });
  return { child, lines, stop: () => child.kill('SIGTERM') };
}

describe('typing from the phone in Chromium', { timeout: 120000 }, () => {
  let xvfb;
  let recorder;
  let server;
  let browser;
  let page;
  let cdp;

  // Waits until the recorder has seen `expected` since `mark`; fails with what it saw.
  const arrives = async (mark, expected, timeout = 10000) => {
    const end = Date.now() + timeout;
    while (typed(recorder.lines.since(mark)).length < expected.length && Date.now() < end) {
      await delay(50);
    }
    await delay(200); // nothing more may follow
    assert.equal(typed(recorder.lines.since(mark)), expected);
  };

  before(async () => {
    await assertPortFree();
    xvfb = await startXvfb();
    recorder = await startKeyRecorder(xvfb.display);
    server = startGlideon({ ...process.env, DISPLAY: xvfb.display });
    const { key } = await readUrl(server);
    let context;
    ({ browser, context, page } = await openPhone(key));
    cdp = await context.newCDPSession(page);
    await connected(page);
    await page.locator('.tab[data-tab="keyboard"]').tap();
    await page.locator('#text').tap();
  });

  after(async () => {
    await browser?.close();
    stopQuietly(server);
    recorder?.stop();
    xvfb?.stop();
  });

  test('typed text arrives as the same text, special characters included', async () => {
    const mark = recorder.lines.mark;
    const text = 'Hello, World! a+b=(c) {x} [y] ~%^ \'quoted\' é';
    await page.keyboard.type(text);
    await arrives(mark, text);
  });

  test('an IME composition arrives once committed, as the committed characters', async () => {
    const mark = recorder.lines.mark;
    await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
    await delay(500);
    assert.equal(typed(recorder.lines.since(mark)), '', 'the composition was typed');
    await cdp.send('Input.insertText', { text: '你好😀' });
    await arrives(mark, '你好😀');
  });

  test('the clear button selects all and deletes on the PC', async () => {
    const mark = recorder.lines.mark;
    await page.locator('#clear-input').tap();
    await arrives(mark, '<C+a><Delete>');
  });
});
