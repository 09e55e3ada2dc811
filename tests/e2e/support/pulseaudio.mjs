// A PulseAudio daemon of its own for a test: a null sink as the only (default) sink, socket
// and runtime folder in a fresh temporary folder, no D-Bus and no autospawn, so that neither
// the test nor a glideon it starts can reach the user's own sound server.
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { delay } from './glideon_process.mjs';

const run = promisify(execFile);

export async function startPulseAudio() {
  const folder = mkdtempSync(join(tmpdir(), 'glideon-pulse-'));
  for (const name of ['runtime', 'home', 'state']) {
    mkdirSync(join(folder, name), { mode: 0o700 });
  }
  const socket = join(folder, 'native');
  const clientConfig = join(folder, 'client.conf');
  writeFileSync(clientConfig, 'autospawn = no\n');
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr', '--log-level=error',
    `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    '--load=module-null-sink sink_name=glideon_test'], {
    stdio: 'ignore',
    env: {
      PATH: process.env.PATH,
      HOME: join(folder, 'home'),
      XDG_RUNTIME_DIR: join(folder, 'runtime'),
      PULSE_RUNTIME_PATH: join(folder, 'runtime', 'pulse'),
      PULSE_STATE_PATH: join(folder, 'state'),
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    },
  });
  // What a PulseAudio client (pactl, glideon) needs to reach this daemon and no other.
  // (Without PULSE_COOKIE a client would make a cookie file in the user's home.)
  const env = {
    PULSE_SERVER: `unix:${socket}`,
    PULSE_CLIENTCONFIG: clientConfig,
    PULSE_COOKIE: join(folder, 'cookie'),
  };
  const pactl = async (...args) => {
    const { stdout } = await run('pactl', args, { env: { ...process.env, ...env } });
    return stdout;
  };
  const stop = () => {
    child.kill('SIGTERM');
    rmSync(folder, { recursive: true, force: true });
  };
  for (let tries = 0; ; tries += 1) {
    try {
      await pactl('info');
      break;
    } catch (error) {
      if (tries > 300) {
        stop();
        throw new Error(`the private PulseAudio did not come up: ${error.message}`);
      }
      await delay(50);
    }
  }
  return {
    env,
    stop,
    // The default sink's volume as pactl shows it (the loudest channel).
    async sinkVolume() {
      const shown = (await pactl('get-sink-volume', '@DEFAULT_SINK@')).match(/\d+(?=%)/g) ?? [];
      return Math.max(...shown.map(Number));
    },
    setSinkVolume: (percent) => pactl('set-sink-volume', '@DEFAULT_SINK@', `${percent}%`),
  };
}
