// Black-box test of the Windows desktop app: glideon.exe (no flags) under Wine, its window
// looked at from the X side. Run by tests/windows/run-under-wine.sh inside its private Xvfb,
// which sets:
//   GLIDEON_WINE            the wine64 loader
//   GLIDEON_WINDOWS_BIN     glideon.exe
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

const WINE = process.env.GLIDEON_WINE;
const BIN = process.env.GLIDEON_WINDOWS_BIN;

const run = promisify(execFile);
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The Subsystem field of a PE image's optional header (2: Windows GUI, 3: console).
function peSubsystem(path) {
  const image = readFileSync(path);
  assert.equal(image.toString('latin1', 0, 2), 'MZ', `${path} is no PE image`);
  const header = image.readUInt32LE(0x3c);
  assert.equal(image.toString('latin1', header, header + 4), 'PE\0\0');
  const optional = header + 24;
  return image.readUInt16LE(optional + 68);
}

// The geometry of the visible top-level X windows whose name is exactly `name`.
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
    found.push({ x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') });
  }
  return found;
}

let app;

before(() => {
  assert.ok(WINE && BIN, 'GLIDEON_WINE and GLIDEON_WINDOWS_BIN are not set; run run-under-wine.sh');
});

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

test('glideon.exe opens its 1000x700 window titled "Glideon" at (100,100)', async () => {
  app = spawn(WINE, [BIN], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  app.stdout.on('data', (chunk) => { output += chunk; });
  app.stderr.on('data', (chunk) => { output += chunk; });

  let found = [];
  for (let tries = 0; tries < 120 && found.length === 0; tries += 1) {
    assert.equal(app.exitCode, null, `glideon.exe ended early:\n${output}`);
    await delay(500);
    found = await windowsNamed('Glideon');
  }
  assert.deepEqual(found, [{ x: 100, y: 100, width: 1000, height: 700 }], output);
});
