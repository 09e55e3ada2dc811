// Reads the resources of a Windows PE image (what Explorer reads from it): the version
// information's strings and fixed numbers, the manifest and the icon sizes; and the subsystem.
import { readFileSync } from 'node:fs';

const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;

// The sections and the resource directory of a PE32+ image.
function parseImage(image) {
  if (image.toString('latin1', 0, 2) !== 'MZ') throw new Error('no MZ header');
  const pe = image.readUInt32LE(0x3c);
  if (image.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error('no PE header');
  const sectionCount = image.readUInt16LE(pe + 6);
  const optionalSize = image.readUInt16LE(pe + 20);
  const optional = pe + 24;
  if (image.readUInt16LE(optional) !== 0x20b) throw new Error('not a PE32+ image');
  const resourceRva = image.readUInt32LE(optional + 112 + 2 * 8);  // data directory 2
  const sections = [];
  for (let i = 0; i < sectionCount; i++) {
    const at = optional + optionalSize + i * 40;
    sections.push({ rva: image.readUInt32LE(at + 12), size: image.readUInt32LE(at + 8),
      raw: image.readUInt32LE(at + 20) });
  }
  const offsetOf = (rva) => {
    const s = sections.find((x) => rva >= x.rva && rva < x.rva + Math.max(x.size, 1));
    if (!s) throw new Error(`RVA 0x${rva.toString(16)} is in no section`);
    return rva - s.rva + s.raw;
  };
  return { optional, resourceBase: offsetOf(resourceRva), offsetOf };
}

// The Subsystem field of the optional header (2: Windows GUI, 3: console).
export function peSubsystem(path) {
  const image = readFileSync(path);
  return image.readUInt16LE(parseImage(image).optional + 68);
}

// The bytes of every resource of `type`, all names and languages.
function resourcesOfType(image, type) {
  const { resourceBase, offsetOf } = parseImage(image);
  const entries = (dir) => {
    const count = image.readUInt16LE(dir + 12) + image.readUInt16LE(dir + 14);
    return Array.from({ length: count }, (_, i) => ({
      id: image.readUInt32LE(dir + 16 + i * 8),
      target: image.readUInt32LE(dir + 16 + i * 8 + 4),
    }));
  };
  const sub = (entry) => resourceBase + (entry.target & 0x7fffffff);
  const found = [];
  for (const typeEntry of entries(resourceBase).filter((e) => e.id === type)) {
    for (const name of entries(sub(typeEntry))) {
      for (const language of entries(sub(name))) {
        const data = resourceBase + language.target;
        const rva = image.readUInt32LE(data);
        const size = image.readUInt32LE(data + 4);
        found.push(image.subarray(offsetOf(rva), offsetOf(rva) + size));
      }
    }
  }
  return found;
}

// One VS_VERSIONINFO-style block: length, value length, type, key, value, children.
function parseBlock(data, at) {
  const length = data.readUInt16LE(at);
  const valueLength = data.readUInt16LE(at + 2);
  const isText = data.readUInt16LE(at + 4) === 1;
  let cursor = at + 6;
  let key = '';
  for (; data.readUInt16LE(cursor) !== 0; cursor += 2) key += String.fromCharCode(data.readUInt16LE(cursor));
  cursor = (cursor + 2 + 3) & ~3;
  const valueBytes = isText ? valueLength * 2 : valueLength;
  const raw = data.subarray(cursor, cursor + valueBytes);
  const value = isText ? raw.toString('utf16le').replace(/\0+$/, '') : raw;
  cursor = (cursor + valueBytes + 3) & ~3;
  const children = [];
  while (cursor < at + length) {
    const child = parseBlock(data, cursor);
    children.push(child);
    cursor = (cursor + child.length + 3) & ~3;
  }
  return { key, value, children, length };
}

// The version resource: its StringFileInfo strings and the FILEVERSION of VS_FIXEDFILEINFO.
export function versionInfo(path) {
  const [data] = resourcesOfType(readFileSync(path), RT_VERSION);
  if (!data) return null;
  const root = parseBlock(data, 0);
  const fixed = root.value;
  if (fixed.readUInt32LE(0) !== 0xfeef04bd) throw new Error('no VS_FIXEDFILEINFO');
  const ms = fixed.readUInt32LE(8);
  const ls = fixed.readUInt32LE(12);
  const strings = {};
  for (const table of root.children.filter((c) => c.key === 'StringFileInfo')) {
    for (const language of table.children) {
      for (const entry of language.children) strings[entry.key] = entry.value;
    }
  }
  return { key: root.key, fileVersion: [ms >>> 16, ms & 0xffff, ls >>> 16, ls & 0xffff], strings };
}

export function manifest(path) {
  const [data] = resourcesOfType(readFileSync(path), RT_MANIFEST);
  return data ? data.toString('utf8') : null;
}

// The sizes (in pixels) of the first icon group: 0 in an entry stands for 256.
export function iconSizes(path) {
  const [group] = resourcesOfType(readFileSync(path), RT_GROUP_ICON);
  if (!group) return [];
  const count = group.readUInt16LE(4);
  return Array.from({ length: count }, (_, i) => group[6 + i * 14] || 256);
}
