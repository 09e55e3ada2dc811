// Black-box test of the Windows desktop app: glideon.exe (no flags) under Wine, its window
// looked at and clicked from the X side. Run by tests/windows/run-under-wine.sh inside its
// private Xvfb. With GLIDEON_WINDOWS_SCREENSHOT=FILE it saves the connection page there as PNG.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import WebSocket from 'ws';

import { delay, eventually } from './support/glideon_process.mjs';
import { assertRunUnderWine, BIN, WINE, windowsCursor } from './support/wine.mjs';

const SCREENSHOT = process.env.GLIDEON_WINDOWS_SCREENSHOT;
const URL_TEXT = /^QR-Code:(http:\/\/[^/:\s]+:8080\/web\?key=([0-9a-f]{8}))$/m;
const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
// The window's place on the screen and its controls, in window coordinates.
const WINDOW = { x: 100, y: 100, width: 1000, height: 700 };
const SETTINGS_TAB = { x: 90, y: 199 };
const AUTO_START_SWITCH = { x: 735, y: 267 };

const run = promisify(execFile);
// How often the X server and the Wine prefix are asked again while waiting.
const POLL = 250;

// The Subsystem field of a PE image's optional header (2: Windows GUI, 3: console).
function peSubsystem(path) {
  const image = readFileSync(path);
  assert.equal(image.toString('latin1', 0, 2), 'MZ', `${path} is no PE image`);
  const header = image.readUInt32LE(0x3c);
  assert.equal(image.toString('latin1', header, header + 4), 'PE\0\0');
  const optional = header + 24;
  return image.readUInt16LE(optional + 68);
}

// The visible top-level X windows whose name is exactly `name`: geometry and Motif hints.
async function windowsNamed(name) {
  let ids;
  try {
    ({ stdout: ids } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]));
  } catch {
    return [];  // xdotool exits with 1 when nothing matches
  }
  const found = [];
  for (const id of ids.trim().split(/\s+/)) {
    const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
    const value = (field) => Number(new RegExp(`^${field}=(-?\\d+)$`, 'm').exec(stdout)[1]);
    found.push({ id, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') });
  }
  return found;
}

// The window's pixels as PNG, read from the X server.
async function windowImage() {
  const { stdout } = await run('import', ['-window', 'root', '-crop',
    `${WINDOW.width}x${WINDOW.height}+${WINDOW.x}+${WINDOW.y}`, '+repage', 'png:-'],
  { encoding: 'buffer', maxBuffer: 64 << 20 });
  return stdout;
}

// The QR code on the screen, decoded by zbar.
async function decodedQrCode() {
  const image = await windowImage();
  const decoder = spawn('zbarimg', ['--quiet', '-Sdisable', '-Sqrcode.enable', '-'],
    { stdio: ['pipe', 'pipe', 'ignore'] });
  let text = '';
  decoder.stdout.on('data', (chunk) => { text += chunk; });
  decoder.stdin.end(image);
  await once(decoder, 'exit');
  return { image, text };
}

async function click(point) {
  await run('xdotool', ['mousemove', String(WINDOW.x + point.x), String(WINDOW.y + point.y),
    'click', '1']);
}

// Puts the Windows cursor at (x, y). Wine keeps its own copy of the pointer position beside the
// X server's: a process that warps the pointer and ends at once may leave the X pointer where it
// was, and the first Wine process after the last one ended may read (0,0). So the X pointer is
// moved too, and the probe is asked until it reads where the cursor was put.
async function placeCursor(x, y) {
  await run('xdotool', ['mousemove', String(x), String(y)]);
  await eventually(async () => {
    const now = await windowsCursor(x, y);
    assert.deepEqual(now, { x, y }, `the cursor placed at (${x},${y}) is at (${now.x},${now.y})`);
  }, { timeout: 10000, interval: POLL });
}

// The start-with-Windows value as `reg query` shows it, or null when there is none.
async function runValue() {
  try {
    const { stdout } = await run(WINE, ['reg', 'query', RUN_KEY, '/v', 'Glideon']);
    return stdout;
  } catch {
    return null;  // reg exits with 1 when the value is missing
  }
}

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
