// The page's texts: both languages complete, the language picked from the locale, and every
// text the page and its scripts name present in the table.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { SHORTCUTS, SPECIAL_KEYS } from '../../assets/web_assets/keys.js';
import { pickLanguage, text, TEXTS } from '../../assets/web_assets/texts.js';

const ASSETS = new URL('../../assets/web_assets/', import.meta.url);
const read = (name) => readFileSync(new URL(name, ASSETS), 'utf8');
const CJK = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;

describe('texts', () => {
  test('Chinese and English name the same texts, none empty, English without Chinese', () => {
    assert.deepEqual(Object.keys(TEXTS.en).sort(), Object.keys(TEXTS.zh).sort());
    for (const [name, value] of Object.entries(TEXTS.en)) {
      assert.ok(value.trim() !== '' && TEXTS.zh[name].trim() !== '', name);
      assert.doesNotMatch(value, CJK, name);
    }
  });

  test('placeholders are the same in both languages', () => {
    const holes = (value) => (value.match(/\{\w+\}/g) ?? []).sort();
    for (const name of Object.keys(TEXTS.zh)) {
      assert.deepEqual(holes(TEXTS.en[name]), holes(TEXTS.zh[name]), name);
    }
  });

  test('Chinese for every Chinese locale, English for every other', () => {
    const cases = [
      ['zh', 'zh'], ['zh-CN', 'zh'], ['zh-TW', 'zh'], ['zh-Hant-HK', 'zh'], ['ZH-cn', 'zh'],
      ['en-US', 'en'], ['de-DE', 'en'], ['ja', 'en'], ['zu', 'en'], ['', 'en'], [undefined, 'en'],
    ];
    for (const [locale, language] of cases) {
      assert.equal(pickLanguage(locale), language, String(locale));
    }
  });

  test('values fill their placeholders; an unknown name is an error', () => {
    assert.equal(text('bannerRetryIn', { text: '无法连接电脑。', seconds: 1 }, 'zh'),
      '无法连接电脑。1 秒后重试。');
    assert.equal(text('bannerRetryIn', { text: 'Cannot reach the PC.', seconds: 10 }, 'en'),
      'Cannot reach the PC. Retrying in 10 s.');
    assert.throws(() => text('noSuchText', {}, 'en'), RangeError);
  });

  test('every text the page and the key tables name is in the table', () => {
    const named = [...read('index.html').matchAll(/data-text(?:-label|-title|-placeholder)?="(\w+)"/g)]
      .map((match) => match[1]);
    assert.ok(named.length > 30, `${named.length} texts named in the page`);
    const fromScripts = [...SPECIAL_KEYS.map((key) => key.title).filter(Boolean),
      ...SHORTCUTS.map((shortcut) => shortcut.label)];
    for (const name of [...named, ...fromScripts]) {
      assert.ok(name in TEXTS.zh, `${name} is not in the table`);
    }
    // The page itself holds no words of its own: they all come from the table.
    const visible = read('index.html').replace(/<[^>]*>/g, '');
    assert.doesNotMatch(visible, CJK);
  });
});
