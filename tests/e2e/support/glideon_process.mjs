// Running `glideon --headless` (GLIDEON_BIN) from a test: its output as lines, its URL, and
// stopping it.
import { spawn } from 'node:child_process';
import net from 'node:net';

export const PORT = 8080;
export const URL_LINE = /^http:\/\/([^/:\s]+):8080\/web\?key=([0-9a-f]{8})$/;

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Retries `check` until it stops throwing, for effects that arrive asynchronously.
export async function eventually(check, { timeout = 5000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) {
        throw error;
      }
      await delay(interval);
    }
  }
}

// Settles like `promise`, or rejects with `message` after `ms`; the timer never outlives it.
export function withTimeout(promise, ms, message) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

// Lines written by a child process, with waits for a line to show up.
export class LineLog {
  constructor(stream) {
    this.lines = [];
    this.waiters = new Set();
    let partial = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      for (const line of parts) {
        this.lines.push(line.replace(/\r$/, ''));
      }
      for (const waiter of this.waiters) {
        waiter();
      }
    });
  }

  get mark() {
    return this.lines.length;
  }

  since(mark) {
    return this.lines.slice(mark);
  }

  // Resolves with the first line at or after `from` that matches; rejects after `timeout` ms.
  waitFor(matches, { from = 0, timeout = 5000, what = String(matches) } = {}) {
    const test = typeof matches === 'string' ? (line) => line === matches : (line) => matches.test(line);
    return new Promise((resolve, reject) => {
      let checked = from;
      const check = () => {
        for (; checked < this.lines.length; checked += 1) {
          if (test(this.lines[checked])) {
            cleanup();
            resolve(this.lines[checked]);
            return;
          }
        }
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(new Error(`no line matching ${what} within ${timeout} ms; got:\n` +
          this.since(from).join('\n')));
      }, timeout);
      const cleanup = () => {
        clearTimeout(timer);
        this.waiters.delete(check);
      };
      this.waiters.add(check);
      check();
    });
  }
}

export function startGlideon(env = process.env) {
  const child = spawn(process.env.GLIDEON_BIN, ['--headless'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env,
  });
  const stdout = new LineLog(child.stdout);
  const stderr = new LineLog(child.stderr);
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
  return { child, stdout, stderr, exited };
}

// Waits for the printed URL; fails early if the process ends first.
export async function readUrl(server, timeout = 15000) {
  const line = await Promise.race([
    server.stdout.waitFor(URL_LINE, { timeout, what: 'the page URL' }),
    server.exited.then(({ code, signal }) => {
      throw new Error(`glideon ended before printing its URL (code ${code}, signal ${signal});` +
        ` stderr:\n${server.stderr.lines.join('\n')}`);
    }),
  ]);
  const [, host, key] = URL_LINE.exec(line);
  return { line, host, key };
}

export function waitForExit(server, timeout) {
  return withTimeout(server.exited, timeout, `glideon did not exit within ${timeout} ms`);
}

export function stopQuietly(server) {
  if (server && server.child.exitCode === null && server.child.signalCode === null) {
    server.child.kill('SIGKILL');
  }
}

export async function assertPortFree() {
  const probe = net.createServer();
  try {
    await new Promise((resolve, reject) => {
      probe.once('error', reject);
      probe.listen({ port: PORT, host: '0.0.0.0', exclusive: true }, resolve);
    });
  } catch (error) {
    throw new Error(`TCP port ${PORT} is already in use (${error.code}); stop whatever ` +
      `listens on it (another glideon?) before running these tests`);
  } finally {
    probe.close();
  }
}
