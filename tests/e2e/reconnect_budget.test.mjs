// The phone page's reconnection must stay well under the server's budget of refused keyed
// requests (20 per peer and minute): after Glideon restarts with a new key, the page may cost
// only a couple of refusals before it waits for the user.
import assert from 'node:assert/strict';
import { mock, test } from 'node:test';

import { ControlConnection } from '../../assets/web_assets/connection.js';

// A WebSocket whose opening fails the way a refused handshake does: it closes at once.
class RefusedWebSocket extends EventTarget {
  static OPEN = 1;
  static opened = 0;
  readyState = 0;
  constructor() {
    super();
    RefusedWebSocket.opened += 1;
    queueMicrotask(() => this.dispatchEvent(new Event('close')));
  }
}

async function settle() {
  for (let i = 0; i < 20; i += 1) {
    await Promise.resolve();
  }
}

test('after a restart the page spends two refused requests, then waits for the user', async () => {
  mock.timers.enable({ apis: ['setTimeout', 'Date'] });
  globalThis.WebSocket = RefusedWebSocket;
  let probes = 0;
  globalThis.fetch = async () => {
    probes += 1;
    return { status: 403 };
  };
  try {
    const states = [];
    const connection = new ControlConnection({
      socketUrl: 'ws://192.168.1.23:8080/?key=0badbeef',
      probeUrl: 'http://192.168.1.23:8080/web?key=0badbeef',
      onState: (state) => states.push(state.state),
    });
    connection.connect();
    await settle();
    assert.equal(connection.state.state, 'refused');
    // Ten minutes later nothing more has been tried on its own.
    mock.timers.tick(10 * 60 * 1000);
    await settle();
    assert.equal(RefusedWebSocket.opened + probes, 2);
    assert.deepEqual(states, ['connecting', 'refused']);
  } finally {
    mock.timers.reset();
    delete globalThis.WebSocket;
    delete globalThis.fetch;
  }
});
