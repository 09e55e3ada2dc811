// Black-box test of the Windows build: glideon.exe --headless under Wine, driven from Linux
// over loopback, over plain http and ws and over https and wss, trusting only the local
// certificate authority that glideon.exe keeps in the Wine user's %APPDATA%\Glideon. Run by
// tests/windows/run-under-wine.sh.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { get } from 'node:https';
import { after, before, test } from 'node:test';
import { userInfo } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import WebSocket from 'ws';

import { delay, eventually, LineLog, URL_LINE } from './support/glideon_process.mjs';
import { assertRunUnderWine, BIN, WINE, windowsCursor } from './support/wine.mjs';

const BASE = 'http://127.0.0.1:8080';
const SECURE_BASE = 'https://127.0.0.1:8080';
// %APPDATA%\Glideon of the Wine user, who is named after the Unix user.
const CONFIG_FOLDER = path.join(process.env.WINEPREFIX ?? '', 'drive_c/users', userInfo().username,
  'AppData/Roaming/Glideon');
const PAGE = readFileSync(fileURLToPath(new URL('../../assets/web_assets/index.html',
  import.meta.url)));

let server;
let stdout;
let stderr;
let key;

before(async () => {
  assertRunUnderWine();
  server = spawn(WINE, [BIN, '--headless'], { stdio: ['ignore', 'pipe', 'pipe'] });
  stdout = new LineLog(server.stdout);
  stderr = new LineLog(server.stderr);
  const line = await stdout.waitFor(URL_LINE, { timeout: 60000 });
  [, , key] = URL_LINE.exec(line);
});

after(async () => {
  if (server && server.exitCode === null) {
    server.kill('SIGKILL');
    await once(server, 'exit');
  }
});

test('glideon.exe serves the page for the right key only', async () => {
  const page = await fetch(`${BASE}/web?key=${key}`);
  assert.equal(page.status, 200);
  assert.match(page.headers.get('content-type'), /^text\/html/);
  assert.deepEqual(Buffer.from(await page.arrayBuffer()), PAGE);

  const wrong = await fetch(`${BASE}/web?key=${key === '00000000' ? '11111111' : '00000000'}`);
  assert.equal(wrong.status, 403);
  await wrong.arrayBuffer();
});

// Opens a WebSocket at `url`, sends one mouse_move and waits until the Windows cursor has moved
// by it.
async function mouseMoveMovesTheCursor(url, options = {}) {
  const start = await windowsCursor(200, 150);
  assert.deepEqual(start, { x: 200, y: 150 });

  const mark = stderr.mark;
  const socket = new WebSocket(url, options);
  await once(socket, 'open');
  await stderr.waitFor('Client connected. Total clients: 1', { from: mark, timeout: 10000 });

  socket.send(JSON.stringify({ type: 'mouse_move', data: { deltaX: 30, deltaY: -20 } }));
  let now = start;
  for (let tries = 0; tries < 50 && (now.x !== 230 || now.y !== 130); tries += 1) {
    await delay(100);
    now = await windowsCursor();
  }
  assert.deepEqual(now, { x: 230, y: 130 }, `stderr:\n${stderr.lines.join('\n')}`);

  socket.close();
  await once(socket, 'close');
  await stderr.waitFor('Client disconnected. Total clients: 0', { from: mark, timeout: 10000 });
}

test('glideon.exe accepts a WebSocket and a mouse_move moves the Windows cursor', async () => {
  await mouseMoveMovesTheCursor(`ws://127.0.0.1:8080/?key=${key}`);
});

// An https GET that trusts only `ca`; resolves to the status, the headers and the body.
function secureGet(url, ca) {
  return new Promise((resolve, reject) => {
    get(url, { ca }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode,
        headers: response.headers, body: Buffer.concat(chunks) }));
      response.on('error', reject);
    }).on('error', reject);
  });
}

test('over TLS, trusting only the CA in %APPDATA%\\Glideon: the page, the key check, wss',
  async () => {
    const ca = await eventually(() => readFileSync(path.join(CONFIG_FOLDER, 'ca.crt')),
      { timeout: 30000, interval: 200 });
    assert.match(ca.toString(), /^-----BEGIN CERTIFICATE-----/);

    const page = await eventually(() => secureGet(`${SECURE_BASE}/web?key=${key}`, ca),
      { timeout: 30000, interval: 500 });
    assert.equal(page.status, 200);
    assert.match(page.headers['content-type'], /^text\/html/);
    assert.deepEqual(page.body, PAGE);
    const wrong = await secureGet(
      `${SECURE_BASE}/web?key=${key === '00000000' ? '11111111' : '00000000'}`, ca);
    assert.equal(wrong.status, 403);
    // The trust comes from that CA alone: with Node's own roots the handshake fails.
    await assert.rejects(secureGet(`${SECURE_BASE}/web?key=${key}`, undefined),
      /unable to (get|verify)|self[- ]signed|certificate/i);

    await mouseMoveMovesTheCursor(`wss://127.0.0.1:8080/?key=${key}`, { ca });
  });
