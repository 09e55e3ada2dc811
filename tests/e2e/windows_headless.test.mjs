// Black-box test of the Windows build: glideon.exe --headless under Wine, driven from Linux
// over loopback. Run by tests/windows/run-under-wine.sh, which sets:
//   GLIDEON_WINE            the wine64 loader
//   GLIDEON_WINDOWS_BIN     glideon.exe
//   GLIDEON_CURSOR_PROBE    glideon_cursor_probe.exe (reads and sets the Windows cursor)
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import WebSocket from 'ws';

const WINE = process.env.GLIDEON_WINE;
const BIN = process.env.GLIDEON_WINDOWS_BIN;
const PROBE = process.env.GLIDEON_CURSOR_PROBE;
const BASE = 'http://127.0.0.1:8080';
const URL_LINE = /^http:\/\/([^/:\s]+):8080\/web\?key=([0-9a-f]{8})$/;
const PAGE = readFileSync(fileURLToPath(new URL('../../assets/web_assets/index.html',
  import.meta.url)));

const run = promisify(execFile);
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Collects a stream's lines; `waitFor` resolves with the first line that matches.
function lines(stream) {
  const seen = [];
  let partial = '';
  const waiters = new Set();
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop();
    seen.push(...parts.map((line) => line.replace(/\r$/, '')));
    waiters.forEach((waiter) => waiter());
  });
  return {
    seen,
    waitFor(pattern, timeout) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const line = seen.find((item) => pattern.test(item));
          if (line !== undefined) {
            waiters.delete(check);
            clearTimeout(timer);
            resolve(line);
          }
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no line matching ${pattern} in ${timeout} ms:\n${seen.join('\n')}`));
        }, timeout);
        waiters.add(check);
        check();
      });
    },
  };
}

async function cursor(...position) {
  const { stdout } = await run(WINE, [PROBE, ...position.map(String)]);
  const [x, y] = stdout.trim().split(/\s+/).map(Number);
  return { x, y };
}

let server;
let stdout;
let stderr;
let key;

before(async () => {
  for (const [name, value] of Object.entries({ GLIDEON_WINE: WINE, GLIDEON_WINDOWS_BIN: BIN,
    GLIDEON_CURSOR_PROBE: PROBE })) {
    assert.ok(value, `${name} is not set; run tests/windows/run-under-wine.sh`);
  }
  server = spawn(WINE, [BIN, '--headless'], { stdio: ['ignore', 'pipe', 'pipe'] });
  stdout = lines(server.stdout);
  stderr = lines(server.stderr);
  const line = await stdout.waitFor(URL_LINE, 60000);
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
  const start = await cursor(200, 150);
  assert.deepEqual(start, { x: 200, y: 150 });

  const socket = new WebSocket(`ws://127.0.0.1:8080/?key=${key}`);
  await once(socket, 'open');
  await stderr.waitFor(/^Client connected\. Total clients: 1$/, 10000);

  socket.send(JSON.stringify({ type: 'mouse_move', data: { deltaX: 30, deltaY: -20 } }));
  let now = start;
  for (let tries = 0; tries < 50 && (now.x !== 230 || now.y !== 130); tries += 1) {
    await delay(100);
    now = await cursor();
  }
  assert.deepEqual(now, { x: 230, y: 130 }, `stderr:\n${stderr.seen.join('\n')}`);

  socket.close();
  await once(socket, 'close');
});
