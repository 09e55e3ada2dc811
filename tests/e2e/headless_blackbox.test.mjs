// Black-box tests of `glideon --headless`: the real executable (GLIDEON_BIN) on port 8080,
// reached over loopback only.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { hostname, tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import WebSocket from 'ws';

import {
  PORT, URL_LINE, assertPortFree, delay, readUrl, startGlideon, stopQuietly, waitForExit,
  withTimeout,
} from './support/glideon_process.mjs';

const BIN = process.env.GLIDEON_BIN;
const LOOPBACK = '127.0.0.1';
const HTTP_BASE = `http://${LOOPBACK}:${PORT}`;
const WS_BASE = `ws://${LOOPBACK}:${PORT}`;
const WEB_ASSETS = fileURLToPath(new URL('../../assets/web_assets/', import.meta.url));

// One HTTP exchange through curl: { status, headers (lower-case names), body (Buffer) }.
async function curl(path) {
  const child = spawn('curl', ['-sS', '-i', '--noproxy', '*', '--max-time', '10',
    `${HTTP_BASE}${path}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = [];
  const err = [];
  child.stdout.on('data', (chunk) => out.push(chunk));
  child.stderr.on('data', (chunk) => err.push(chunk));
  const [code] = await once(child, 'close');
  assert.equal(code, 0, `curl ${path} failed: ${Buffer.concat(err)}`);
  const raw = Buffer.concat(out);
  const split = raw.indexOf('\r\n\r\n');
  assert.ok(split >= 0, `no header block in the answer to ${path}`);
  const [statusLine, ...headerLines] = raw.subarray(0, split).toString('latin1').split('\r\n');
  const headers = {};
  for (const line of headerLines) {
    const colon = line.indexOf(':');
    headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return {
    status: Number(statusLine.split(' ')[1]),
    headers,
    body: raw.subarray(split + 4),
  };
}

function openSocket(url) {
  const socket = new WebSocket(url);
  const opened = once(socket, 'open');
  return { socket, opened };
}

// Attempts a WebSocket handshake that the server should refuse; resolves with the status.
function refusedHandshake(url) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url);
    let settled = false;
    socket.on('open', () => {
      settled = true;
      socket.terminate();
      reject(new Error(`${url} was accepted`));
    });
    socket.on('unexpected-response', (request, response) => {
      settled = true;
      response.resume();
      request.destroy();
      resolve(response.statusCode);
    });
    socket.on('error', (error) => {
      if (!settled) {
        settled = true;
        reject(new Error(`${url} failed without an HTTP answer: ${error.message}`));
      }
    });
  });
}

const expectedType = (name) => ({
  '.js': 'application/javascript',
  '.mjs': 'application/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
})[name.slice(name.lastIndexOf('.'))] ?? 'application/octet-stream';

describe('glideon --headless', { timeout: 90000 }, () => {
  let server;
  let url;

  before(async () => {
    assert.ok(BIN, 'set GLIDEON_BIN to the glideon executable');
    await assertPortFree();
    server = startGlideon();
    url = await readUrl(server);
  });

  after(() => stopQuietly(server));

  test('prints the page URL with a fresh 8-digit hex key', () => {
    assert.match(url.line, URL_LINE);
    assert.notEqual(url.host, '', 'no host in the URL');
  });

  test('prints the same page over https on a line of its own', async () => {
    const line = await server.stdout.waitFor(/^/, {
      from: server.stdout.lines.indexOf(url.line) + 1, timeout: 5000,
      what: 'the line after the URL',
    });
    // By the address, unless this machine's address lies outside the ranges of the local
    // certificate authority (the log then says so): then by the host name under .local where
    // that is one plain DNS label, else the reason why there is none.
    const leftOut = server.stderr.lines.some((logged) => logged.startsWith(
      'Left out of the TLS server certificate (outside the local ranges): ') &&
      logged.split(': ')[1].split(', ').includes(url.host));
    const name = hostname().toLowerCase();
    if (!leftOut) {
      assert.equal(line, `https://${url.host}:8080/web?key=${url.key}`);
    } else if (/^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/.test(name)) {
      assert.equal(line, `https://${name}.local:8080/web?key=${url.key}`);
    } else {
      assert.equal(line, `Secure connection (https) is not available on ${url.host}: the ` +
        'address is outside the local ranges that this PC\'s certificate authority may vouch for');
    }
  });

  test('tells the page which https URL serves it, for the host it was opened at', async () => {
    const answer = await curl(`/secure_url?key=${url.key}`);
    assert.equal(answer.status, 200);
    assert.equal(answer.headers['content-type'], 'application/json');
    // Reached at 127.0.0.1, which every server certificate holds.
    assert.deepEqual(JSON.parse(answer.body.toString('utf8')),
      { url: `https://${LOOPBACK}:8080/web?key=${url.key}` });
    assert.equal((await curl('/secure_url?key=0')).status, 403);
  });

  test('serves the page for the right key', async () => {
    const page = await curl(`/web?key=${url.key}`);
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
    assert.deepEqual(page.body, readFileSync(`${WEB_ASSETS}index.html`));
    assert.match(page.body.toString('utf8'), /<script type="module" src="\/web_assets\/app\.js">/);
  });

  test('refuses the page without the right key', async () => {
    for (const query of ['?key=wrong', '', '?key=', `?key=${url.key.slice(0, 7)}`,
      `?key=${url.key}0`, `?other=${url.key}`]) {
      const answer = await curl(`/web${query}`);
      assert.equal(answer.status, 403, `/web${query}`);
      assert.equal(answer.body.length, 0, `/web${query} has a body`);
    }
  });

  test('serves every asset the page and its modules load', async () => {
    const page = readFileSync(`${WEB_ASSETS}index.html`, 'utf8');
    const names = new Set(
      [...page.matchAll(/(?:src|href)="\/web_assets\/([^"]+)"/g)].map((m) => m[1]));
    // Follow the module imports from every script, as the browser does.
    for (const name of names) {
      if (name.endsWith('.js')) {
        const script = readFileSync(`${WEB_ASSETS}${name}`, 'utf8');
        for (const [, imported] of script.matchAll(/from '\.\/([^']+)'/g)) {
          names.add(imported);
        }
      }
    }
    for (const required of ['app.js', 'messages.js', 'style.css', 'gestures.js']) {
      assert.ok(names.has(required), `${required} is not referenced`);
    }
    for (const name of names) {
      const answer = await curl(`/web_assets/${name}`);
      assert.equal(answer.status, 200, name);
      assert.equal(answer.headers['content-type'], expectedType(name), name);
      assert.equal(answer.headers['cache-control'], 'public, max-age=3600', name);
      assert.deepEqual(answer.body, readFileSync(`${WEB_ASSETS}${name}`), name);
    }
  });

  test('answers 404 for a missing asset', async () => {
    const answer = await curl('/web_assets/no-such-file.js');
    assert.equal(answer.status, 404);
    assert.equal(answer.body.toString(), 'File not found');
  });

  test('answers the banner elsewhere', async () => {
    for (const path of ['/', '/anything']) {
      const answer = await curl(path);
      assert.equal(answer.status, 200, path);
      assert.equal(answer.body.toString(), 'Glideon WebSocket Server is running', path);
    }
  });

  test('a second start of the same user ends at once; the first keeps serving', async () => {
    const mark = server.stderr.mark;
    const second = startGlideon();
    try {
      const { code, signal } = await waitForExit(second, 10000);
      assert.equal(signal, null);
      assert.equal(code, 1);
      assert.ok(second.stderr.lines.some((line) => line.includes('Glideon already runs')),
        `no line saying so:\n${second.stderr.lines.join('\n')}`);
      assert.ok(!second.stdout.lines.some((line) => URL_LINE.test(line)),
        'the second start printed a URL');
    } finally {
      stopQuietly(second);
    }
    await server.stderr.waitFor('Another start of Glideon asked for the window; this one has none',
      { from: mark });
    assert.equal((await curl('/')).status, 200);
  });

  test('a Glideon of another user fails on the busy port while the first keeps serving',
    async () => {
      // Another user: a runtime folder of its own, so only the port stands in its way.
      const runtime = mkdtempSync(path.join(tmpdir(), 'glideon-other-user-'));
      const second = startGlideon({ ...process.env, XDG_RUNTIME_DIR: runtime });
      try {
        const { code, signal } = await waitForExit(second, 10000);
        assert.equal(signal, null);
        assert.notEqual(code, 0);
        assert.ok(second.stderr.lines.some((line) => line.includes('8080')),
          `no error naming port 8080:\n${second.stderr.lines.join('\n')}`);
        assert.ok(!second.stdout.lines.some((line) => URL_LINE.test(line)),
          'the second instance printed a URL');
      } finally {
        stopQuietly(second);
        rmSync(runtime, { recursive: true, force: true });
      }
      assert.equal((await curl('/')).status, 200);
    });

  test('WebSocket control connection', async (t) => {
    const log = server.stderr;
    let mark = log.mark;
    const { socket, opened } = openSocket(`${WS_BASE}/?key=${url.key}`);
    await opened;
    await log.waitFor('Client connected. Total clients: 1', { from: mark });

    await t.test('logs an unknown message type', async () => {
      mark = log.mark;
      socket.send(JSON.stringify({ type: 'no_such_type', data: {} }));
      await log.waitFor('Unknown message type: no_such_type', { from: mark });
    });

    await t.test('logs malformed frames and keeps the connection', async () => {
      const frames = [
        Buffer.from([0x7b, 0x00, 0xff, 0x7d]), // binary
        Buffer.from('{"type":"no_such_type","data":{}}'), // binary, even if it reads as JSON
        'not json',
        '[1,2]',
        '{"type":42,"data":{}}',
      ];
      for (const frame of frames) {
        mark = log.mark;
        socket.send(frame, { binary: Buffer.isBuffer(frame) });
        await log.waitFor(/^Error handling message: ./, { from: mark, what: `an error for ${frame}` });
        assert.ok(!log.since(mark).some((line) => line.startsWith('Unknown message type')),
          `${frame} was dispatched`);
      }
      assert.equal(socket.readyState, WebSocket.OPEN);
      socket.ping();
      await once(socket, 'pong', { signal: AbortSignal.timeout(5000) });
    });

    await t.test('refuses handshakes with a wrong or missing key', async () => {
      mark = log.mark;
      for (const query of ['?key=wrong', '', `?key=${url.key.slice(0, 7)}`]) {
        assert.equal(await refusedHandshake(`${WS_BASE}/${query}`), 403, query || '(no key)');
      }
      await delay(200);
      assert.ok(!log.since(mark).some((line) => line.startsWith('Client connected')),
        log.since(mark).join('\n'));
      assert.equal(socket.readyState, WebSocket.OPEN);
    });

    await t.test('logs the disconnect on close', async () => {
      mark = log.mark;
      socket.close(1000);
      const [code] = await once(socket, 'close');
      assert.equal(code, 1000);
      await log.waitFor('Client disconnected. Total clients: 0', { from: mark });
    });
  });

  test('SIGTERM with a client connected closes it and exits 0', async () => {
    const mark = server.stderr.mark;
    const { socket, opened } = openSocket(`${WS_BASE}/?key=${url.key}`);
    await opened;
    await server.stderr.waitFor('Client connected. Total clients: 1', { from: mark });
    const closed = once(socket, 'close');
    server.child.kill('SIGTERM');
    const { code, signal } = await waitForExit(server, 10000);
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    await withTimeout(closed, 5000, 'the client was not closed');
  });

  test('a restart gets a new key and SIGINT also exits 0', async () => {
    await assertPortFree();
    const again = startGlideon();
    try {
      const next = await readUrl(again);
      assert.notEqual(next.key, url.key, 'the key did not change between runs');
      assert.equal((await curl(`/web?key=${url.key}`)).status, 403, 'the old key still works');
      assert.equal((await curl(`/web?key=${next.key}`)).status, 200);
      again.child.kill('SIGINT');
      const { code, signal } = await waitForExit(again, 10000);
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    } finally {
      stopQuietly(again);
    }
  });
});
