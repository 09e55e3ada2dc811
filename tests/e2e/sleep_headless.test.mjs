// "sleep" through the real `glideon --headless` (GLIDEON_BIN) on Linux: suspend goes through
// `systemctl suspend`, here always a stand-in first on the program's PATH.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { after, describe, test } from 'node:test';

import WebSocket from 'ws';

import {
  PORT, assertPortFree, delay, eventually, readUrl, startGlideon, stopQuietly, waitForExit,
  withTimeout,
} from './support/glideon_process.mjs';
import { createEmptyFolder, createStandInSystemctl } from './support/stand_in_systemctl.mjs';

const SLEEP = '{"type":"sleep","data":{}}';

// Starts glideon with `env`, connects one control socket, and collects standard error as it
// came (line ends included).
async function startConnected(env) {
  await assertPortFree();
  const server = startGlideon(env);
  let raw = '';
  server.child.stderr.on('data', (chunk) => { raw += chunk; });
  const { key } = await readUrl(server);
  const socket = new WebSocket(`ws://127.0.0.1:${PORT}/?key=${key}`);
  await withTimeout(once(socket, 'open'), 5000, 'the control socket did not open');
  return { server, socket, key, stderr: () => raw };
}

async function stop({ server, socket }) {
  socket.close();
  server.child.kill('SIGTERM');
  const { code } = await waitForExit(server, 10000);
  assert.equal(code, 0, 'glideon did not end cleanly');
}

describe('sleep from the phone, glideon --headless on Linux', { timeout: 90000 }, () => {
  const cleanups = [];
  after(() => cleanups.forEach((cleanup) => cleanup()));

  test('one frame runs `systemctl suspend` once; exit 0 logs nothing more', async () => {
    const standIn = createStandInSystemctl();
    cleanups.push(standIn.remove);
    const running = await startConnected(standIn.env());
    cleanups.push(() => stopQuietly(running.server));
    running.socket.send(SLEEP);
    await eventually(() => assert.deepEqual(standIn.starts(), ['suspend']));
    await running.server.stderr.waitFor('Sleep mode toggle');
    await delay(300); // the child's end has been seen by now
    assert.deepEqual(standIn.starts(), ['suspend'], 'one frame, one start');
    assert.doesNotMatch(running.stderr(), /sleep (mode|command)/);
    await stop(running);
  });

  test('a stand-in that fails gives its error text as it came', async () => {
    const standIn = createStandInSystemctl({ exitCode: 1, standardError: 'Access denied\r\n' });
    cleanups.push(standIn.remove);
    const running = await startConnected(standIn.env());
    cleanups.push(() => stopQuietly(running.server));
    running.socket.send(SLEEP);
    running.socket.send(SLEEP);
    await eventually(() => {
      const lines = running.stderr().split('Error sending sleep command: Access denied\r\n\n');
      assert.equal(lines.length, 3, running.stderr());
    });
    assert.deepEqual(standIn.starts(), ['suspend', 'suspend']);
    await stop(running);
  });

  test('without systemctl on PATH the error is logged and the program keeps serving', async () => {
    const empty = createEmptyFolder();
    cleanups.push(empty.remove);
    const running = await startConnected({ ...process.env, PATH: empty.folder });
    cleanups.push(() => stopQuietly(running.server));
    const mark = running.server.stderr.mark;
    running.socket.send(SLEEP);
    await running.server.stderr.waitFor(
      'Error toggling sleep mode with Windows API: No such file or directory', { from: mark });
    // The same connection is still served, and so is a new client.
    const again = running.server.stderr.mark;
    running.socket.send(SLEEP);
    await running.server.stderr.waitFor(/^Error toggling sleep mode with Windows API: /,
      { from: again });
    const second = new WebSocket(`ws://127.0.0.1:${PORT}/?key=${running.key}`);
    await withTimeout(once(second, 'open'), 5000, 'a new client was not accepted');
    second.close();
    assert.equal(running.socket.readyState, WebSocket.OPEN);
    await stop(running);
  });
});
