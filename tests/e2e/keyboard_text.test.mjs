// Unit tests of the text field mirroring (assets/web_assets/text_sync.js).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { framesForTextChange, textChange } from '../../assets/web_assets/text_sync.js';

describe('text changes', () => {
  const cases = [
    ['', 'hello', 0, 'hello'],
    ['hello', 'hello world', 0, ' world'],
    ['hello', 'hell', 1, ''],
    ['teh ', 'the ', 3, 'he '],
    ['', '你好', 0, '你好'],
    ['你好', '你们好', 1, '们好'],
    ['ok 👍', 'ok ', 1, ''], // one code point, not two UTF-16 units
    ['same', 'same', 0, ''],
    ['abc', '', 3, ''],
  ];
  for (const [before, after, backspaces, text] of cases) {
    test(`${JSON.stringify(before)} -> ${JSON.stringify(after)}`, () => {
      assert.deepEqual(textChange(before, after), { backspaces, text });
    });
  }

  test('frames: one Backspace by name, several in one SendKeys repeat, then the text', () => {
    assert.deepEqual(framesForTextChange('ab', 'a').map((f) => JSON.parse(f)),
      [{ type: 'key_press', data: { key: 'Backspace' } }]);
    assert.deepEqual(framesForTextChange('teh', 'the').map((f) => JSON.parse(f)), [
      { type: 'key_press', data: { key: '{BACKSPACE 2}' } },
      { type: 'text_input', data: { text: 'he' } },
    ]);
    assert.deepEqual(framesForTextChange('x', 'x'), []);
  });
});
