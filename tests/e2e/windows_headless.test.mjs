// Black-box test of the Windows build: glideon.exe --headless under Wine, driven from Linux
// over loopback. Run by tests/windows/run-under-wine.sh.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import WebSocket from 'ws';

import { delay, LineLog, URL_LINE } from './support/glideon_process.mjs';
import { assertRunUnderWine, BIN, WINE, windowsCursor } from './support/wine.mjs';

const BASE = 'http://127.0.0.1:8080';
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

test('glideon.exe accepts a WebSocket and a mouse_move moves the Windows cursor', async () => {
  const start = await windowsCursor(200, 150);
  assert.deepEqual(start, { x: 200, y: 150 });

  const socket = new WebSocket(`ws://127.0.0.1:8080/?key=${key}`);
  await once(socket, 'open');
  await stderr.waitFor('Client connected. Total clients: 1', { timeout: 10000 });

  socket.send(JSON.stringify({ type: 'mouse_move', data: { deltaX: 30, deltaY: -20 } }));
  let now = start;
  for (let tries = 0; tries < 50 && (now.x !== 230 || now.y !== 130); tries += 1) {
    await delay(100);
    now = await windowsCursor();
  }
  assert.deepEqual(now, { x: 230, y: 130 }, `stderr:\n${stderr.lines.join('\n')}`);

  socket.close();
  await once(socket, 'close');
});
