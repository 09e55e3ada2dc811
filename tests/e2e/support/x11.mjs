// A private Xvfb display for a test, and the X clients that look at it.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

import { LineLog, withTimeout } from './glideon_process.mjs';

const run = promisify(execFile);

// Starts Xvfb on the first free display number, which it reports through -displayfd.
export async function startXvfb({ width = 1280, height = 800 } = {}) {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
    '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await withTimeout(new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].setEncoding('utf8');
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        resolve(text.trim());
      }
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb ended with code ${code}`)));
  }), 10000, 'Xvfb reported no display');
  return { child, display: `:${number}`, stop: () => child.kill('SIGTERM') };
}

// The X pointer position through xdotool.
export async function pointer(display) {
  const { stdout } = await run('xdotool', ['getmouselocation', '--shell'],
    { env: { ...process.env, DISPLAY: display } });
  const x = Number(/^X=(-?\d+)$/m.exec(stdout)[1]);
  const y = Number(/^Y=(-?\d+)$/m.exec(stdout)[1]);
  return { x, y };
}

export async function warpPointer(display, x, y) {
  await run('xdotool', ['mousemove', '--sync', String(x), String(y)],
    { env: { ...process.env, DISPLAY: display } });
}

// The click recorder (X11_CLICK_RECORDER): a window over the whole screen whose button
// events arrive as lines "press B X Y" / "release B X Y".
export async function startClickRecorder(display) {
  const child = spawn(process.env.X11_CLICK_RECORDER, [],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, DISPLAY: display } });
  const lines = new LineLog(child.stdout);
  await lines.waitFor('ready', { timeout: 10000, what: 'the click recorder' });
  return { child, lines, stop: () => child.kill('SIGTERM') };
}
