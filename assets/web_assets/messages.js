// Control messages the page sends to the desktop, and the one it reads back.
// Every builder returns the JSON text of one frame: {"type": ..., "data": {...}}.

function encode(type, data) {
  return JSON.stringify({ type, data });
}

function toFinite(value, name) {
  const number = Number(value);
  if (!Number.isFinite(number)) {
    throw new TypeError(`${name} must be a finite number`);
  }
  return number;
}

// Whole numbers for fields the desktop reads as integers.
function toInt(value, name) {
  // Math.round(-0.2) is -0, which JSON writes as 0 anyway.
  return Math.round(toFinite(value, name));
}

// A JSON number that always reads as floating point: 10 is written "10.0".
export function floatLiteral(value, name = 'value') {
  const text = JSON.stringify(toFinite(value, name));
  return /[.eE]/.test(text) ? text : `${text}.0`;
}

export const mouseMove = (deltaX, deltaY) =>
  encode('mouse_move', { deltaX: toInt(deltaX, 'deltaX'), deltaY: toInt(deltaY, 'deltaY') });

// Wheel notches, fractions allowed: positive deltaY scrolls down, positive deltaX right.
export const mouseScroll = (deltaX, deltaY) =>
  encode('mouse_scroll', { deltaX: toFinite(deltaX, 'deltaX'), deltaY: toFinite(deltaY, 'deltaY') });

export const mouseDown = (button = 'left') => encode('mouse_down', { button });

export const mouseUp = (button = 'left') => encode('mouse_up', { button });

export const keyPress = (key) => encode('key_press', { key: String(key) });

export const textInput = (text) => encode('text_input', { text: String(text) });

export const mediaControl = (action) => encode('media_control', { action });

export const setVolume = (value) =>
  encode('media_control', { action: 'volume', value: toInt(value, 'value') });

export const config = (mouseSpeed) =>
  encode('config', { mouse_speed: toInt(mouseSpeed, 'mouse_speed') });

export const clearInput = () => encode('clear_input', {});

// JSON.stringify would write whole angles as integers, so this frame is written by hand.
export function gyroData({ alpha, beta, gamma }) {
  const a = floatLiteral(alpha, 'alpha');
  const b = floatLiteral(beta, 'beta');
  const g = floatLiteral(gamma, 'gamma');
  return `{"type":"gyro_data","data":{"alpha":${a},"beta":${b},"gamma":${g}}}`;
}

export const gyroSensitivity = (value) =>
  encode('gyro_sensitivity', { value: toInt(value, 'value') });

export const autoStart = (enable) => encode('auto_start', { enable: Boolean(enable) });

export const sleep = () => encode('sleep', {});

// The volume carried by a {"type":"volume_update","data":{"value":N}} frame, or null for any
// other frame.
export function readVolumeUpdate(text) {
  if (typeof text !== 'string') {
    return null;
  }
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return null;
  }
  const value = message?.type === 'volume_update' ? message.data?.value : undefined;
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

// The connection key carried by the page's own URL, or null.
export function pageKey(search) {
  return new URLSearchParams(search).get('key') || null;
}

// ws://HOST/?key=KEY for the page at this location (wss:// under https), or null when the
// page URL has no key.
export function socketUrl(host, search, protocol = 'http:') {
  const key = pageKey(search);
  if (key === null) {
    return null;
  }
  const scheme = protocol === 'https:' ? 'wss' : 'ws';
  return `${scheme}://${host}/?key=${encodeURIComponent(key)}`;
}
