// Unit tests of the phone page's message module (assets/web_assets/messages.js).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as m from '../../assets/web_assets/messages.js';

// Every number literal in a JSON text, as written.
const numberLiterals = (text) => text.match(/-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/g) ?? [];

describe('control frames', () => {
  const cases = [
    [m.mouseMove(10, 0), 'mouse_move', { deltaX: 10, deltaY: 0 }],
    [m.mouseMove(10.6, -3.2), 'mouse_move', { deltaX: 11, deltaY: -3 }],
    [m.mouseMove('4', -0.2), 'mouse_move', { deltaX: 4, deltaY: 0 }],
    [m.mouseDown('left'), 'mouse_down', { button: 'left' }],
    [m.mouseUp('left'), 'mouse_up', { button: 'left' }],
    [m.keyPress('{ENTER}'), 'key_press', { key: '{ENTER}' }],
    [m.textInput('你好 "quoted" \\ \n'), 'text_input', { text: '你好 "quoted" \\ \n' }],
    [m.textInput(''), 'text_input', { text: '' }],
    [m.mediaControl('play_pause'), 'media_control', { action: 'play_pause' }],
    [m.setVolume(50), 'media_control', { action: 'volume', value: 50 }],
    [m.setVolume(49.5), 'media_control', { action: 'volume', value: 50 }],
    [m.config(50), 'config', { mouse_speed: 50 }],
    [m.clearInput(), 'clear_input', {}],
    [m.gyroSensitivity(50), 'gyro_sensitivity', { value: 50 }],
    [m.autoStart(true), 'auto_start', { enable: true }],
    [m.autoStart(false), 'auto_start', { enable: false }],
    [m.sleep(), 'sleep', {}],
  ];

  for (const [frame, type, data] of cases) {
    test(`${frame}`, () => {
      assert.deepEqual(JSON.parse(frame), { type, data });
      for (const literal of numberLiterals(frame)) {
        assert.match(literal, /^-?\d+$/, `${literal} in ${frame} is not an integer literal`);
      }
    });
  }

  test('integer fields refuse values that JSON would write as null', () => {
    for (const bad of [NaN, Infinity, undefined, 'fast']) {
      assert.throws(() => m.mouseMove(bad, 0), TypeError);
      assert.throws(() => m.config(bad), TypeError);
      assert.throws(() => m.setVolume(bad), TypeError);
      assert.throws(() => m.gyroSensitivity(bad), TypeError);
    }
  });
});

describe('gyro_data', () => {
  const cases = [
    [{ alpha: 1.5, beta: -2.25, gamma: 0.5 }, '1.5', '-2.25', '0.5'],
    [{ alpha: 10, beta: -90, gamma: 0 }, '10.0', '-90.0', '0.0'],
    [{ alpha: 359, beta: -0, gamma: 180 }, '359.0', '0.0', '180.0'],
    [{ alpha: 1e-7, beta: 0.1 + 0.2, gamma: 2 }, '1e-7', '0.30000000000000004', '2.0'],
  ];
  for (const [angles, alpha, beta, gamma] of cases) {
    test(JSON.stringify(angles), () => {
      const frame = m.gyroData(angles);
      assert.equal(
        frame,
        `{"type":"gyro_data","data":{"alpha":${alpha},"beta":${beta},"gamma":${gamma}}}`,
      );
      // Still plain JSON carrying the same values.
      assert.deepEqual(JSON.parse(frame).data, {
        alpha: Number(alpha),
        beta: Number(beta),
        gamma: Number(gamma),
      });
    });
  }

  test('every angle is written as a floating-point literal', () => {
    for (let whole = -360; whole <= 360; whole += 45) {
      const frame = m.gyroData({ alpha: whole, beta: whole, gamma: whole });
      for (const literal of numberLiterals(frame)) {
        assert.match(literal, /[.eE]/, `${literal} in ${frame}`);
      }
    }
  });

  test('a missing or non-finite angle is refused', () => {
    for (const angles of [
      { alpha: NaN, beta: 0, gamma: 0 },
      { alpha: 0, beta: Infinity, gamma: 0 },
      { alpha: 0, beta: 0 },
    ]) {
      assert.throws(() => m.gyroData(angles), TypeError);
    }
  });
});

describe('readVolumeUpdate', () => {
  const cases = [
    ['{"type":"volume_update","data":{"value":57}}', 57],
    ['{"type":"volume_update","data":{"value":0}}', 0],
    ['{"type":"volume_update","data":{"value":12.5}}', 12.5],
    ['{"type":"volume_update","data":{"value":"57"}}', null],
    ['{"type":"volume_update","data":{}}', null],
    ['{"type":"volume_update"}', null],
    ['{"type":"other","data":{"value":57}}', null],
    ['null', null],
    ['not json', null],
  ];
  for (const [text, expected] of cases) {
    test(text, () => assert.equal(m.readVolumeUpdate(text), expected));
  }
  test('binary data is ignored', () => {
    assert.equal(m.readVolumeUpdate(new ArrayBuffer(4)), null);
  });
});

describe('socketUrl', () => {
  const cases = [
    ['192.168.1.23:8080', '?key=0d4704a3', 'ws://192.168.1.23:8080/?key=0d4704a3'],
    ['192.168.1.23:8080', '?x=1&key=0d4704a3', 'ws://192.168.1.23:8080/?key=0d4704a3'],
    ['localhost:8080', '?key=a%20b%26c', 'ws://localhost:8080/?key=a%20b%26c'],
    ['localhost:8080', '?key=a+b', 'ws://localhost:8080/?key=a%20b'],
    ['localhost:8080', '', null],
    ['glideon.example:443', '?key=0d4704a3', 'wss://glideon.example:443/?key=0d4704a3', 'https:'],
    ['localhost:8080', '?key=', null],
    ['localhost:8080', '?other=1', null],
  ];
  for (const [host, search, expected, protocol] of cases) {
    test(`${host} ${search || '(no query)'}`, () => {
      assert.equal(m.socketUrl(host, search, protocol), expected);
    });
  }
});
