// Air-mouse mode: the phone's orientation (DeviceOrientation) goes to the PC, which turns
// the change of the tilt into pointer movement. At most one sample per animation frame.
import { gyroData } from './messages.js';
import { text } from './texts.js';

const NO_DATA_MS = 1500;

// Why the browser will not give orientation data, or null when it may. Chrome and Safari
// give motion sensors only to pages from a secure origin (https or the same machine), and
// hide the orientation interface from the others altogether: the page opened from the PC's
// LAN address over http is not secure, and must say so rather than blame the browser.
export function gyroUnavailableReason(win = window) {
  if (!win.isSecureContext) {
    return 'insecure';
  }
  if (!('DeviceOrientationEvent' in win)) {
    return 'unsupported';
  }
  return null;
}

const GYRO_TEXTS = {
  unsupported: 'gyroUnsupported',
  insecure: 'gyroInsecure',
  denied: 'gyroDenied',
  silent: 'gyroSilent',
};

// Asks iOS for motion access. Both requests are made at once, synchronously inside the tap
// that calls this (iOS grants them only there), before any listener is added; resolves true
// when every request that exists was granted.
export function requestMotionPermission(win = window) {
  const asks = [win.DeviceOrientationEvent, win.DeviceMotionEvent]
    .filter((kind) => typeof kind?.requestPermission === 'function')
    .map((kind) => {
      try {
        return Promise.resolve(kind.requestPermission()).catch(() => 'denied');
      } catch {
        return Promise.resolve('denied');
      }
    });
  return Promise.all(asks).then((answers) => answers.every((answer) => answer === 'granted'));
}

// `message` shows why the air mouse cannot start, in `messageText`; over plain http its
// `secureLink` goes to `securePage()`, the https form of this page (null: none to offer).
export function setupGyro({ toggle, badge, message, messageText, secureLink, securePage, send,
  onChange = () => {} }) {
  let enabled = false;
  let latest = null;
  let frameRequested = false;
  let sawData = false;
  let silenceTimer = null;

  const showMessage = (text, { offerSecurePage = false } = {}) => {
    messageText.textContent = text ?? '';
    message.hidden = !text;
    const offer = offerSecurePage ? securePage() : null;
    secureLink.hidden = offer === null;
    if (offer !== null) {
      secureLink.href = offer;
    }
  };

  const flush = () => {
    frameRequested = false;
    if (enabled && latest !== null) {
      send(gyroData(latest));
      latest = null;
    }
  };

  const onSample = (event) => {
    const { alpha, beta, gamma } = event;
    if (![alpha, beta, gamma].every((angle) => Number.isFinite(angle))) {
      return; // a device without the sensor reports nulls
    }
    sawData = true;
    latest = { alpha, beta, gamma };
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(flush);
    }
  };

  const setEnabled = (on) => {
    enabled = on;
    toggle.setAttribute('aria-pressed', String(on));
    badge.hidden = !on;
    clearTimeout(silenceTimer);
    if (on) {
      sawData = false;
      window.addEventListener('deviceorientation', onSample);
      silenceTimer = setTimeout(() => {
        if (!sawData) {
          setEnabled(false);
          showMessage(text(GYRO_TEXTS.silent));
        }
      }, NO_DATA_MS);
    } else {
      window.removeEventListener('deviceorientation', onSample);
      latest = null;
    }
    onChange(on);
  };

  toggle.addEventListener('click', async () => {
    if (enabled) {
      setEnabled(false);
      return;
    }
    const reason = gyroUnavailableReason();
    if (reason !== null) {
      showMessage(text(GYRO_TEXTS[reason]), { offerSecurePage: reason === 'insecure' });
      return;
    }
    if (!(await requestMotionPermission())) {
      showMessage(text(GYRO_TEXTS.denied));
      return;
    }
    showMessage(null);
    setEnabled(true);
  });

  return { stop: () => enabled && setEnabled(false) };
}
