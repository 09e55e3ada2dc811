// Runs the phone page script (assets/web_assets/app.js) against a small stand-in for the
// browser built from the real index.html: the elements it names, a WebSocket that records
// what is sent, and confirm().
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

const assetsUrl = new URL('../../assets/web_assets/', import.meta.url);
const html = readFileSync(new URL('index.html', assetsUrl), 'utf8');

class FakeElement {
  constructor(attributes) {
    this.id = attributes.id ?? '';
    this.dataset = attributes.send ? { send: attributes.send } : {};
    this.hidden = attributes.hidden ?? false;
    this.disabled = false;
    this.textContent = '';
    this.value = '';
    this.listeners = {};
  }

  addEventListener(type, listener) {
    (this.listeners[type] ??= []).push(listener);
  }

  dispatch(type, event = {}) {
    for (const listener of this.listeners[type] ?? []) {
      listener({ preventDefault() {}, ...event });
    }
  }

  click() {
    // Browsers fire no click on a disabled button.
    if (!this.disabled) {
      this.dispatch('click');
    }
  }
}

class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSING = 2;
  static CLOSED = 3;
  static created = [];

  constructor(url) {
    this.url = url;
    this.readyState = FakeSocket.CONNECTING;
    this.sent = [];
    this.listeners = {};
    FakeSocket.created.push(this);
  }

  addEventListener(type, listener) {
    (this.listeners[type] ??= []).push(listener);
  }

  send(text) {
    assert.equal(this.readyState, FakeSocket.OPEN, 'send() on a socket that is not open');
    this.sent.push(text);
  }

  fire(type, event = {}) {
    if (type === 'open') this.readyState = FakeSocket.OPEN;
    if (type === 'close') this.readyState = FakeSocket.CLOSED;
    for (const listener of this.listeners[type] ?? []) {
      listener(event);
    }
  }
}

let runs = 0;

// Loads a fresh copy of app.js into a page opened at `search`.
async function openPage(search, { confirmAnswer = true } = {}) {
  const elements = {};
  const buttons = [];
  for (const [tag] of html.matchAll(/<(?:button|span|input|p)\b[^>]*>/g)) {
    const attributes = {
      id: /\bid="([^"]+)"/.exec(tag)?.[1],
      send: /\bdata-send="([^"]+)"/.exec(tag)?.[1],
      hidden: /\shidden[\s>]/.test(tag),
    };
    const element = new FakeElement(attributes);
    if (attributes.id) elements[attributes.id] = element;
    if (attributes.send) buttons.push(element);
  }
  const page = { elements, buttons, confirms: 0 };
  FakeSocket.created = [];
  globalThis.WebSocket = FakeSocket;
  globalThis.location = { host: '192.168.1.23:8080', search };
  globalThis.window = {
    confirm: () => {
      page.confirms += 1;
      return confirmAnswer;
    },
  };
  globalThis.document = {
    getElementById: (id) => elements[id] ?? null,
    querySelectorAll: (selector) => {
      assert.equal(selector, 'button[data-send]', `unexpected selector ${selector}`);
      return buttons;
    },
  };
  runs += 1;
  await import(new URL(`app.js?run=${runs}`, assetsUrl));
  page.button = (send) => {
    const found = buttons.find((button) => button.dataset.send === send);
    assert.ok(found, `no button sends ${send}`);
    return found;
  };
  return page;
}

// The frame each button sends, as parsed JSON.
const expectedFrames = {
  mouse_move: { type: 'mouse_move', data: { deltaX: 10, deltaY: 0 } },
  mouse_down: { type: 'mouse_down', data: { button: 'left' } },
  mouse_up: { type: 'mouse_up', data: { button: 'left' } },
  key_press: { type: 'key_press', data: { key: '{ENTER}' } },
  text_input: { type: 'text_input', data: { text: '你好 Glideon' } },
  clear_input: { type: 'clear_input', data: {} },
  play_pause: { type: 'media_control', data: { action: 'playPause' } },
  volume: { type: 'media_control', data: { action: 'volume', value: 50 } },
  config: { type: 'config', data: { mouse_speed: 50 } },
  gyro_sensitivity: { type: 'gyro_sensitivity', data: { value: 50 } },
  gyro_data: { type: 'gyro_data', data: { alpha: 1.5, beta: -2.25, gamma: 0.5 } },
  auto_start: { type: 'auto_start', data: { enable: true } },
  sleep: { type: 'sleep', data: {} },
};

describe('phone page', () => {
  test('opens one socket to this host with the key from the page URL', async () => {
    const page = await openPage('?key=0d4704a3');
    assert.deepEqual(FakeSocket.created.map((socket) => socket.url),
      ['ws://192.168.1.23:8080/?key=0d4704a3']);
    assert.equal(page.elements.status.dataset.state, 'connecting');
    assert.ok(page.buttons.every((button) => button.disabled), 'buttons usable before open');
  });

  test('without a key it opens no socket and says so', async () => {
    const page = await openPage('?other=1');
    assert.equal(FakeSocket.created.length, 0);
    assert.equal(page.elements.status.dataset.state, 'nokey');
    assert.ok(page.elements.reconnect.hidden);
  });

  test('every button sends its frame once connected', async () => {
    const page = await openPage('?key=0d4704a3');
    const [socket] = FakeSocket.created;
    socket.fire('open');
    assert.equal(page.elements.status.dataset.state, 'open');

    const names = page.buttons.map((button) => button.dataset.send);
    assert.deepEqual([...names].sort(), Object.keys(expectedFrames).sort());

    page.elements.text.value = '你好 Glideon';
    for (const name of names) {
      const before = socket.sent.length;
      page.button(name).click();
      assert.equal(socket.sent.length, before + 1, `${name} sent ${socket.sent.length - before}`);
      assert.deepEqual(JSON.parse(socket.sent.at(-1)), expectedFrames[name], name);
    }
    const types = new Set(socket.sent.map((text) => JSON.parse(text).type));
    assert.equal(types.size, 12, [...types].join());
    assert.ok(socket.sent.includes(
      '{"type":"gyro_data","data":{"alpha":1.5,"beta":-2.25,"gamma":0.5}}'));
  });

  test('Enter in the text field sends the text, but not while composing', async () => {
    const page = await openPage('?key=0d4704a3');
    const [socket] = FakeSocket.created;
    socket.fire('open');
    page.elements.text.value = 'hello';
    page.elements.text.dispatch('keydown', { key: 'Enter', isComposing: true });
    page.elements.text.dispatch('keydown', { key: 'Enter', isComposing: false });
    assert.deepEqual(socket.sent.map((text) => JSON.parse(text)),
      [{ type: 'text_input', data: { text: 'hello' } }]);
  });

  test('sleep is only sent after confirming', async () => {
    for (const confirmAnswer of [false, true]) {
      const page = await openPage('?key=0d4704a3', { confirmAnswer });
      const [socket] = FakeSocket.created;
      socket.fire('open');
      page.button('sleep').click();
      assert.equal(page.confirms, 1);
      assert.deepEqual(socket.sent, confirmAnswer ? ['{"type":"sleep","data":{}}'] : []);
    }
  });

  test('shows the volume the desktop reports and ignores other frames', async () => {
    const page = await openPage('?key=0d4704a3');
    const [socket] = FakeSocket.created;
    socket.fire('open');
    socket.fire('message', { data: '{"type":"volume_update","data":{"value":57}}' });
    assert.equal(page.elements.volume.textContent, '57');
    socket.fire('message', { data: '{"type":"something_else","data":{"value":3}}' });
    socket.fire('message', { data: 'garbage' });
    assert.equal(page.elements.volume.textContent, '57');
  });

  test('after a close the buttons stop and reconnect opens a new socket', async () => {
    const page = await openPage('?key=0d4704a3');
    const [first] = FakeSocket.created;
    first.fire('open');
    page.elements.reconnect.click();
    assert.equal(FakeSocket.created.length, 1, 'reconnected while connected');

    first.fire('close');
    assert.equal(page.elements.status.dataset.state, 'closed');
    assert.ok(!page.elements.reconnect.hidden);
    page.button('mouse_move').click();
    assert.deepEqual(first.sent, []);

    page.elements.reconnect.click();
    assert.equal(FakeSocket.created.length, 2);
    assert.equal(FakeSocket.created[1].url, first.url);
    assert.equal(page.elements.status.dataset.state, 'connecting');
  });
});
