// The Windows desktop app under Wine as X clients see it: its windows, the QR code on the
// screen, the Windows cursor and the start-with-Windows value. Used by the tests that
// tests/windows/run-under-wine.sh runs in its private Xvfb.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';

import { eventually } from './glideon_process.mjs';
import { WINE, windowsCursor } from './wine.mjs';

export const URL_TEXT = /^QR-Code:(http:\/\/[^/:\s]+:8080\/web\?key=([0-9a-f]{8}))$/m;
export const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
// The window's place on the screen.
export const WINDOW = { x: 100, y: 100, width: 1000, height: 700 };

export const run = promisify(execFile);
// How often the X server and the Wine prefix are asked again while waiting.
export const POLL = 250;

// The visible top-level X windows whose name is exactly `name`: geometry and Motif hints.
export async function windowsNamed(name) {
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
export async function windowImage() {
  const { stdout } = await run('import', ['-window', 'root', '-crop',
    `${WINDOW.width}x${WINDOW.height}+${WINDOW.x}+${WINDOW.y}`, '+repage', 'png:-'],
  { encoding: 'buffer', maxBuffer: 64 << 20 });
  return stdout;
}

// The QR code on the screen, decoded by zbar.
export async function decodedQrCode() {
  const image = await windowImage();
  const decoder = spawn('zbarimg', ['--quiet', '-Sdisable', '-Sqrcode.enable', '-'],
    { stdio: ['pipe', 'pipe', 'ignore'] });
  let text = '';
  decoder.stdout.on('data', (chunk) => { text += chunk; });
  decoder.stdin.end(image);
  await once(decoder, 'exit');
  return { image, text };
}

export async function click(point) {
  await run('xdotool', ['mousemove', String(WINDOW.x + point.x), String(WINDOW.y + point.y),
    'click', '1']);
}

// Puts the Windows cursor at (x, y). Wine keeps its own copy of the pointer position beside the
// X server's: a process that warps the pointer and ends at once may leave the X pointer where it
// was, and the first Wine process after the last one ended may read (0,0). So the X pointer is
// moved too, and the probe is asked until it reads where the cursor was put.
export async function placeCursor(x, y) {
  await run('xdotool', ['mousemove', String(x), String(y)]);
  await eventually(async () => {
    const now = await windowsCursor(x, y);
    assert.deepEqual(now, { x, y }, `the cursor placed at (${x},${y}) is at (${now.x},${now.y})`);
  }, { timeout: 10000, interval: POLL });
}

// What `reg query` shows of `key` (and the arguments after it), or null when it has nothing.
export async function regQuery(key, ...args) {
  try {
    return (await run(WINE, ['reg', 'query', key, ...args])).stdout;
  } catch {
    return null;  // reg exits with 1 when the key or value is missing
  }
}

// The start-with-Windows value as `reg query` shows it, or null when there is none.
export const runValue = () => regQuery(RUN_KEY, '/v', 'Glideon');
