// Every relative link and image of README.md and docs/*.md points at a file of the repository,
// and every #fragment at a heading of the file it names (as GitHub makes heading anchors); the
// README, the front page, leads to every document under docs/.
//   node --test tests/docs/links.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const documents = [
  'README.md',
  ...readdirSync(join(root, 'docs'))
    .filter((name) => name.endsWith('.md'))
    .map((name) => `docs/${name}`),
];

// The text outside fenced code blocks and code spans, where a link can be.
function prose(markdown) {
  return markdown.replace(/^```[\s\S]*?^```/gm, '').replace(/`[^`\n]*`/g, '');
}

// GitHub's anchor of a heading: lower case, without punctuation, blanks as hyphens.
function anchor(heading) {
  return heading
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, '')
    .replace(/\s/g, '-');
}

function anchorsOf(file) {
  const headings = readFileSync(file, 'utf8')
    .replace(/^```[\s\S]*?^```/gm, '')
    .match(/^#{1,6} .*$/gm);
  return new Set((headings ?? []).map((line) => anchor(line.replace(/^#+ /, ''))));
}

function linksOf(document) {
  const text = prose(readFileSync(join(root, document), 'utf8'));
  return [...text.matchAll(/!?\[[^\]]*\]\(([^)\s]+)\)/g)].map((match) => match[1]);
}

test('every relative link of the README and docs/ resolves', () => {
  const broken = [];
  let checked = 0;
  for (const document of documents) {
    for (const target of linksOf(document)) {
      if (/^[a-z][a-z0-9+.-]*:/i.test(target)) continue; // https:, mailto:, ...
      checked += 1;
      const [path, fragment] = target.split('#');
      const file = path === '' ? join(root, document) : resolve(root, dirname(document), path);
      if (!existsSync(file)) {
        broken.push(`${document}: ${target} (no ${relative(root, file)})`);
      } else if (fragment !== undefined) {
        if (!statSync(file).isFile() || !anchorsOf(file).has(fragment)) {
          broken.push(`${document}: ${target} (no heading #${fragment} there)`);
        }
      }
    }
  }
  assert.ok(checked > 0, 'no relative links found');
  assert.deepEqual(broken, []);
});

test('the README links every document under docs/', () => {
  const linked = new Set(linksOf('README.md').map((target) => target.split('#')[0]));
  const unlinked = documents.filter(
    (document) => document !== 'README.md' && !linked.has(document),
  );
  assert.deepEqual(unlinked, []);
});

test('anchors are made as GitHub makes them', () => {
  const cases = [
    ['Connecting a phone', 'connecting-a-phone'],
    ['Protocol: `mouse_scroll`', 'protocol-mouse_scroll'],
    ['How long the test command takes', 'how-long-the-test-command-takes'],
    ['Building the Windows release', 'building-the-windows-release'],
  ];
  for (const [heading, expected] of cases) assert.equal(anchor(heading), expected);
});
