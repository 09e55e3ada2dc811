// A stand-in `systemctl` in a private folder, to be put first on PATH of the glideon under
// test: it records each start's arguments as one line and never suspends anything.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// Quotes `text` for the POSIX shell.
const shellQuoted = (text) => `'${text.replaceAll("'", "'\\''")}'`;

// `standardError` is written as it stands, `exitCode` is the stand-in's exit code.
export function createStandInSystemctl({ exitCode = 0, standardError = '' } = {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'glideon-systemctl-'));
  const record = path.join(folder, 'record');
  writeFileSync(path.join(folder, 'systemctl'), [
    '#!/bin/sh',
    `printf '%s\\n' "$*" >> ${shellQuoted(record)}`,
    `printf '%s' ${shellQuoted(standardError)} >&2`,
    `exit ${Number(exitCode)}`,
    '',
  ].join('\n'));
  chmodSync(path.join(folder, 'systemctl'), 0o755);
  return {
    folder,
    // The argument lines of every start so far.
    starts: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').slice(0, -1) : []),
    // The environment for glideon with the stand-in first on PATH.
    env: (base = process.env) => ({ ...base, PATH: `${folder}:${base.PATH ?? '/usr/bin:/bin'}` }),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

// A folder with no programs at all, for a PATH on which `systemctl` cannot be found.
export function createEmptyFolder() {
  const folder = mkdtempSync(path.join(tmpdir(), 'glideon-empty-path-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}
