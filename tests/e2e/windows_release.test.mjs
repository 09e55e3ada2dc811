// The Windows release packages under Wine, as a user meets them: the installer (silently, over
// an older version and over a running Glideon), the installed program with its version
// resource, window and QR code, one Glideon per user, the uninstaller, and the zip. Run by
// tests/windows/run-under-wine.sh (mode "release") in its private Xvfb and a fresh WINEPREFIX,
// whose user profile folder holds a blank and Chinese characters.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import {
  existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
} from 'node:fs';
import { after, before, test } from 'node:test';
import { userInfo } from 'node:os';
import path from 'node:path';

import WebSocket from 'ws';

import { eventually, LineLog, URL_LINE } from './support/glideon_process.mjs';
import { iconSizes, manifest, versionInfo } from './support/pe_resources.mjs';
import { PROBE, WINE, windowsCursor } from './support/wine.mjs';
import {
  click, decodedQrCode, placeCursor, POLL, regQuery, run, RUN_KEY, runValue, URL_TEXT, WINDOW,
  windowsNamed,
} from './support/wine_desktop.mjs';

const SETUP = process.env.GLIDEON_WINDOWS_SETUP;
const OLDER_SETUP = process.env.GLIDEON_WINDOWS_OLDER_SETUP;
const OLDER_VERSION = process.env.GLIDEON_WINDOWS_OLDER_VERSION;
const ZIP = process.env.GLIDEON_WINDOWS_ZIP;
const VERSION = process.env.GLIDEON_WINDOWS_VERSION;
const PREFIX = process.env.WINEPREFIX;

const PROFILE = 'C:\\users\\测试 user';
const LOCAL_APPDATA = `${PROFILE}\\AppData\\Local`;
const INSTALL_DIR = `${LOCAL_APPDATA}\\Programs\\Glideon`;
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glideon';
const SHELL_FOLDERS = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer';
// The title bar's close button (46 x 32 at the right end), in window coordinates.
const CLOSE_BUTTON = { x: WINDOW.width - 23, y: 16 };

// A Windows path in the prefix as a Linux path.
const unixPath = (windowsPath) => path.join(PREFIX, 'drive_c',
  ...windowsPath.replace(/^C:\\/i, '').split('\\'));
const installed = (name) => unixPath(`${INSTALL_DIR}\\${name}`);
// Only Local AppData was moved: the Start menu stays in Wine's profile of the Unix user.
const ROAMING = path.join(PREFIX ?? '', 'drive_c/users', userInfo().username, 'AppData/Roaming');
const SHORTCUT = path.join(ROAMING, 'Microsoft/Windows/Start Menu/Programs/Glideon.lnk');
// The desktop app's settings (QSettings: organisation and application "Glideon").
const SETTINGS_KEY = 'HKCU\\Software\\Glideon\\Glideon';
// %APPDATA%\Glideon: the local certificate authority's and the server's keys and certificates.
const KEY_FOLDER = path.join(ROAMING, 'Glideon');
const KEY_FILES = ['ca.key', 'ca.crt', 'server.key', 'server.crt'];

const running = [];
function start(program, args = [], options = {}) {
  const child = spawn(WINE, [program, ...args], { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.stdoutLog = new LineLog(child.stdout);
  child.stderrLog = new LineLog(child.stderr);
  child.said = () => `stdout:\n${child.stdoutLog.lines.join('\n')}\nstderr:\n` +
    child.stderrLog.lines.join('\n');
  running.push(child);
  return child;
}

async function exitOf(child, timeout = 120000) {
  if (child.exitCode === null && child.signalCode === null) {
    await eventually(() => assert.ok(child.exitCode !== null || child.signalCode !== null,
      `still running; ${child.said()}`), { timeout, interval: POLL });
  }
  return child.exitCode;
}

const regValue = (text, name) => new RegExp(`^\\s*${name}\\s+REG_\\w+\\s+(.*?)\\r?$`, 'm')
  .exec(text ?? '')?.[1];

// The string values of `key` as `reg export` writes them (UTF-16), unescaped: `reg query`
// prints in the console's code page, which turns the Chinese characters into "?".
async function exportedStrings(key) {
  const file = unixPath(`${PROFILE}\\export.reg`);
  await run(WINE, ['reg', 'export', key, `${PROFILE}\\export.reg`, '/y']);
  const text = readFileSync(file).toString('utf16le');
  rmSync(file);
  const strings = {};
  for (const [, name, value] of text.matchAll(/^"([^"]+)"="((?:[^"\\]|\\.)*)"\r?$/mg)) {
    strings[name] = value.replace(/\\(.)/g, '$1');
  }
  return strings;
}

// The visible window named "Glideon", waited for.
async function glideonWindow(app) {
  const [window] = await eventually(async () => {
    assert.equal(app.exitCode, null, `glideon.exe ended early; ${app.said()}`);
    const found = await windowsNamed('Glideon');
    assert.equal(found.length, 1, `not one window named "Glideon"; ${app.said()}`);
    return found;
  }, { timeout: 120000, interval: POLL });
  return window;
}

let app;

before(async () => {
  for (const [name, value] of Object.entries({ GLIDEON_WINDOWS_SETUP: SETUP, GLIDEON_WINE: WINE,
    GLIDEON_WINDOWS_OLDER_SETUP: OLDER_SETUP, GLIDEON_WINDOWS_ZIP: ZIP, WINEPREFIX: PREFIX,
    GLIDEON_WINDOWS_VERSION: VERSION, GLIDEON_CURSOR_PROBE: PROBE })) {
    assert.ok(value, `${name} is not set; run tests/windows/run-under-wine.sh BUILD release`);
  }
  // The user's Local AppData (where a per-user install goes) in a profile folder whose name has
  // a blank and non-ASCII characters.
  mkdirSync(unixPath(LOCAL_APPDATA), { recursive: true });
  for (const folders of ['User Shell Folders', 'Shell Folders']) {
    await run(WINE, ['reg', 'add', `${SHELL_FOLDERS}\\${folders}`, '/v', 'Local AppData',
      '/t', 'REG_SZ', '/d', LOCAL_APPDATA, '/f']);
  }
});

after(async () => {
  for (const child of running) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
});

test('an older version installs silently into Local AppData\\Programs\\Glideon', async () => {
  const setup = start(OLDER_SETUP, ['/S']);
  assert.equal(await exitOf(setup), 0, setup.said());
  assert.ok(existsSync(installed('glideon.exe')), 'no glideon.exe in the install folder');
  assert.equal(regValue(await regQuery(UNINSTALL_KEY), 'DisplayVersion'), OLDER_VERSION);
});

test('the release installs silently over it: one entry, the new version', async () => {
  const setup = start(SETUP, ['/S']);
  assert.equal(await exitOf(setup), 0, setup.said());

  const entries = await regQuery('HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall',
    '/s');
  assert.equal((entries.match(/DisplayName\s+REG_SZ\s+Glideon\r?$/mg) ?? []).length, 1, entries);
  const entry = await exportedStrings(UNINSTALL_KEY);
  assert.equal(entry.DisplayVersion, VERSION);
  assert.equal(entry.DisplayName, 'Glideon');
  assert.match(entry.Publisher ?? '', /\S/);
  assert.equal(entry.DisplayIcon, `${INSTALL_DIR}\\glideon.exe,0`);
  assert.equal(entry.UninstallString, `"${INSTALL_DIR}\\uninstall.exe"`);
  assert.equal(entry.InstallLocation, INSTALL_DIR);

  for (const file of ['glideon.exe', 'uninstall.exe', 'NOTICE.txt', 'licenses\\LGPL-3.0.txt',
    'data\\glideon_assets\\assets\\web_assets\\index.html']) {
    assert.ok(existsSync(installed(file)), `${file} is not installed`);
  }
  assert.ok(existsSync(SHORTCUT), `no Start-menu shortcut ${SHORTCUT}`);
});

test('the installed glideon.exe carries its version, icon and manifest', () => {
  const info = versionInfo(installed('glideon.exe'));
  assert.ok(info, 'no version resource');
  assert.equal(info.strings.ProductName, 'Glideon');
  assert.equal(info.strings.ProductVersion, VERSION);
  assert.equal(info.strings.FileVersion, VERSION);
  assert.equal(info.strings.OriginalFilename, 'glideon.exe');
  assert.match(info.strings.LegalCopyright, /^Copyright/);
  assert.deepEqual(info.fileVersion, [...VERSION.split('.').map(Number), 0]);
  assert.deepEqual(iconSizes(installed('glideon.exe')).sort((a, b) => a - b),
    [16, 20, 24, 32, 40, 48, 64, 256]);
  const text = manifest(installed('glideon.exe'));
  assert.match(text, /requestedExecutionLevel level="asInvoker"/);
  assert.match(text, />PerMonitorV2</);
  assert.match(text, /supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/);
});

test('the installed glideon.exe opens its window; the key in its QR code lets a phone in',
  async () => {
    app = start(installed('glideon.exe'));
    const window = await glideonWindow(app);
    assert.deepEqual({ x: window.x, y: window.y, width: window.width, height: window.height },
      WINDOW);
    const { text } = await eventually(async () => {
      const shot = await decodedQrCode();
      assert.match(shot.text, URL_TEXT, `no QR code; ${app.said()}`);
      return shot;
    }, { timeout: 30000, interval: POLL });
    const [, , key] = URL_TEXT.exec(text);

    const page = await fetch(`http://127.0.0.1:8080/web?key=${key}`);
    assert.equal(page.status, 200);
    await page.arrayBuffer();
    // The phone's start-with-Windows switch writes the Run value for the installed program.
    const socket = new WebSocket(`ws://127.0.0.1:8080/?key=${key}`);
    await once(socket, 'open');
    socket.send(JSON.stringify({ type: 'auto_start', data: { enable: true } }));
    const stored = await eventually(async () => {
      const value = await runValue();
      assert.notEqual(value, null, `no Run value; ${app.said()}`);
      return value;
    }, { timeout: 10000, interval: POLL });
    assert.match(regValue(stored, 'Glideon'), /^".*\\Programs\\Glideon\\glideon\.exe"$/);
    // reg query prints in the console's code page; the exported file keeps every character.
    assert.equal((await exportedStrings(RUN_KEY)).Glideon, `"${INSTALL_DIR}\\glideon.exe"`);
    socket.close();
    await once(socket, 'close');
  });

test('a second start brings the hidden window back and ends; one Glideon runs', async () => {
  await click(CLOSE_BUTTON);
  await eventually(async () => assert.deepEqual(await windowsNamed('Glideon'), []),
    { timeout: 10000, interval: POLL });

  const second = start(installed('glideon.exe'));
  assert.equal(await exitOf(second, 60000), 0, second.said());
  assert.match(second.stdoutLog.lines.join('\n'), /already runs/);
  await glideonWindow(app);
  assert.equal(app.exitCode, null, 'the first Glideon ended');
  // Counted by the installed path: other Wine prefixes on the machine may run a glideon.exe.
  const { stdout } = await run('pgrep', ['-f', '-c', 'Programs.Glideon.glideon\\.exe']);
  assert.equal(stdout.trim(), '1', 'not one glideon.exe process');
});

test('installing while Glideon runs closes it first and replaces its files', async () => {
  const setup = start(SETUP, ['/S']);
  assert.equal(await exitOf(setup), 0, setup.said());
  assert.equal(await exitOf(app, 10000), 0, `Glideon did not end cleanly; ${app.said()}`);
  assert.ok(existsSync(installed('glideon.exe')));
  assert.equal(regValue(await regQuery(UNINSTALL_KEY), 'DisplayVersion'), VERSION);
});

test('the uninstaller closes Glideon and removes folder, shortcut, entry, Run value, settings ' +
  'and keys',
  async () => {
    app = start(installed('glideon.exe'));
    await glideonWindow(app);
    assert.notEqual(await runValue(), null, 'the Run value is gone before the uninstall');
    await eventually(() => assert.deepEqual(
      KEY_FILES.filter((name) => !existsSync(path.join(KEY_FOLDER, name))), [],
      'key files missing before the uninstall'), { timeout: 30000, interval: POLL });

    // The desktop app's settings, as Qt keeps them when the https QR code switch is flipped.
    await run(WINE, ['reg', 'add', SETTINGS_KEY, '/v', 'secureQrCode', '/t', 'REG_SZ', '/d', 'true',
      '/f']);
    assert.notEqual(await regQuery(SETTINGS_KEY), null);

    // The uninstaller copies itself away and returns at once; what it removes is waited for.
    const uninstall = start(installed('uninstall.exe'), ['/S']);
    assert.equal(await exitOf(uninstall), 0, uninstall.said());
    await eventually(() => assert.ok(!existsSync(unixPath(INSTALL_DIR)),
      'the install folder is still there'), { timeout: 60000, interval: POLL });
    assert.equal(await exitOf(app, 10000), 0, `Glideon did not end cleanly; ${app.said()}`);
    assert.equal(await regQuery(UNINSTALL_KEY), null, 'the uninstall entry is still there');
    assert.equal(await runValue(), null, 'the Run value is still there');
    assert.equal(await regQuery('HKCU\\Software\\Glideon'), null, 'the settings are still there');
    assert.ok(!existsSync(SHORTCUT), 'the Start-menu shortcut is still there');
    assert.ok(!existsSync(KEY_FOLDER), `%APPDATA%\\Glideon is still there: ${
      existsSync(KEY_FOLDER) ? readdirSync(KEY_FOLDER).join(', ') : ''}`);
  });

test('the zip unpacks; glideon.exe --headless from it serves and moves the cursor', async () => {
  const folder = mkdtempSync(unixPath(`${PROFILE}\\Downloads 下载 `));
  await run('cmake', ['-E', 'tar', 'xf', ZIP], { cwd: folder });
  const server = start(path.join(folder, 'Glideon', 'glideon.exe'), ['--headless']);
  const line = await server.stdoutLog.waitFor(URL_LINE, { timeout: 60000 });
  const [, , key] = URL_LINE.exec(line);

  await placeCursor(200, 150);
  const socket = new WebSocket(`ws://127.0.0.1:8080/?key=${key}`);
  await once(socket, 'open');
  socket.send(JSON.stringify({ type: 'mouse_move', data: { deltaX: 30, deltaY: -20 } }));
  await eventually(async () => assert.deepEqual(await windowsCursor(), { x: 230, y: 130 }),
    { timeout: 10000, interval: POLL });
  socket.close();
});
