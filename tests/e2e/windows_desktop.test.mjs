// Black-box test of the Windows desktop app: glideon.exe (no flags) under Wine, its window
// looked at and clicked from the X side. Run by tests/windows/run-under-wine.sh inside its
// private Xvfb. With GLIDEON_WINDOWS_SCREENSHOT=FILE it saves the connection page there as PNG.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import WebSocket from 'ws';

import { delay, eventually } from './support/glideon_process.mjs';
import { peSubsystem } from './support/pe_resources.mjs';
import { assertRunUnderWine, BIN, WINE, windowsCursor } from './support/wine.mjs';
import {
  click, decodedQrCode, placeCursor, POLL, run, runValue, URL_TEXT, WINDOW,
  windowsNamed,
} from './support/wine_desktop.mjs';

const SCREENSHOT = process.env.GLIDEON_WINDOWS_SCREENSHOT;
// The controls, in window coordinates.
const SETTINGS_TAB = { x: 90, y: 199 };
const AUTO_START_SWITCH = { x: 735, y: 267 };

let app;
let output = '';
let key;
const said = () => `glideon.exe said:\n${output}`;

before(assertRunUnderWine);

after(async () => {
  if (app && app.exitCode === null) {
    app.kill('SIGKILL');
    await once(app, 'exit');
  }
});

test('glideon.exe is a GUI-subsystem program', () => {
  assert.equal(peSubsystem(BIN), 2);
});

test('glideon.exe --version and --help still print where they were started from', async () => {
  const version = await run(WINE, [BIN, '--version']);
  assert.match(version.stdout, /^Glideon \d+\.\d+\.\d+\r?\n$/);
  const help = await run(WINE, [BIN, '--help']);
  assert.match(help.stdout, /--headless/);
});

test('glideon.exe opens its frameless 1000x700 window titled "Glideon" at (100,100)', async () => {
  assert.equal(await runValue(), null, 'the fresh Wine prefix already has a Run value');
  // The pointer goes where the phone test starts before the window exists: Wine's X11 driver
  // may hand a process with a window the pointer position of X events it has not processed
  // yet, which would otherwise be the screen's centre.
  await placeCursor(200, 150);
  app = spawn(WINE, [BIN], { stdio: ['ignore', 'pipe', 'pipe'] });
  app.stdout.on('data', (chunk) => { output += chunk; });
  app.stderr.on('data', (chunk) => { output += chunk; });

  const [window] = await eventually(async () => {
    assert.equal(app.exitCode, null, `glideon.exe ended early; ${said()}`);
    const found = await windowsNamed('Glideon');
    assert.ok(found.length > 0, `no window named "Glideon"; ${said()}`);
    return found;
  }, { timeout: 120000, interval: POLL });
  assert.deepEqual({ x: window.x, y: window.y, width: window.width, height: window.height },
    WINDOW);
  // Wine turns a window without a caption into one that asks the X window manager for no
  // decorations.
  const { stdout: hints } = await run('xprop', ['-id', window.id, '_MOTIF_WM_HINTS']);
  const fields = hints.split('=')[1].split(',').map((field) => Number(field.trim()));
  assert.ok((fields[0] & 2) !== 0 && fields[2] === 0, `decorations asked for: ${hints}`);
});

test('the connection page shows a QR code whose key lets a phone move the Windows cursor',
  async () => {
    const { image, text } = await eventually(async () => {
      const shot = await decodedQrCode();
      assert.match(shot.text, URL_TEXT, `no QR code on the connection page; ${said()}`);
      return shot;
    }, { timeout: 30000, interval: POLL });
    if (SCREENSHOT) {
      writeFileSync(SCREENSHOT, image);
    }
    [, , key] = URL_TEXT.exec(text);

    await placeCursor(200, 150);
    const socket = new WebSocket(`ws://127.0.0.1:8080/?key=${key}`);
    await once(socket, 'open');
    await eventually(() => assert.match(output, /^Client connected\. Total clients: 1\r?$/m),
      { timeout: 10000, interval: POLL });

    socket.send(JSON.stringify({ type: 'mouse_move', data: { deltaX: 30, deltaY: -20 } }));
    await eventually(async () => {
      const now = await windowsCursor();
      assert.deepEqual(now, { x: 230, y: 130 },
        `the cursor is at (${now.x},${now.y}), not (230,130); ${said()}`);
    }, { timeout: 10000, interval: POLL });

    socket.close();
    await once(socket, 'close');
  });

test('the start-with-Windows switch writes and removes the Run value', async () => {
  await click(SETTINGS_TAB);
  await delay(500);
  await click(AUTO_START_SWITCH);
  const stored = await eventually(async () => {
    const value = await runValue();
    assert.notEqual(value, null, `no Run value named Glideon; ${said()}`);
    return value;
  }, { timeout: 10000, interval: POLL });
  // The value starts this very program (quoted when its path has a blank).
  const { stdout: windowsPath } = await run(WINE, ['winepath', '-w', BIN]);
  const path = windowsPath.trim();
  const command = path.includes(' ') ? `"${path}"` : path;
  assert.equal(/^\s*Glideon\s+REG_SZ\s+(.*?)\r?$/m.exec(stored)?.[1], command, stored);

  await delay(500);
  await click(AUTO_START_SWITCH);
  await eventually(async () => assert.equal(await runValue(), null,
    `the Run value is still there; ${said()}`), { timeout: 10000, interval: POLL });
});
