// The Windows programs that tests/windows/run-under-wine.sh names for a Node test, and the
// Windows cursor as glideon_cursor_probe.exe reads and sets it. The script sets:
//   GLIDEON_WINE            the wine64 loader
//   GLIDEON_WINDOWS_BIN     glideon.exe
//   GLIDEON_CURSOR_PROBE    glideon_cursor_probe.exe
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

export const WINE = process.env.GLIDEON_WINE;
export const BIN = process.env.GLIDEON_WINDOWS_BIN;
export const PROBE = process.env.GLIDEON_CURSOR_PROBE;

const run = promisify(execFile);

export function assertRunUnderWine() {
  for (const [name, value] of Object.entries({ GLIDEON_WINE: WINE, GLIDEON_WINDOWS_BIN: BIN,
    GLIDEON_CURSOR_PROBE: PROBE })) {
    assert.ok(value, `${name} is not set; run tests/windows/run-under-wine.sh`);
  }
}

// The Windows cursor position; with a position, the cursor is put there first.
export async function windowsCursor(...position) {
  const { stdout } = await run(WINE, [PROBE, ...position.map(String)]);
  const [x, y] = stdout.trim().split(/\s+/).map(Number);
  return { x, y };
}
