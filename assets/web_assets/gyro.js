// Air-mouse mode: the phone's orientation (DeviceOrientation) goes to the PC, which turns
// the change of the tilt into pointer movement. At most one sample per animation frame.
import { gyroData } from './messages.js';

const NO_DATA_MS = 1500;

// Why the browser will not give orientation data, or null when it may.
export function gyroUnavailableReason(win = window) {
  if (!('DeviceOrientationEvent' in win)) {
    return 'unsupported';
  }
  // Chrome and Safari give orientation only to pages from a secure origin (https or the
  // same machine); the page opened from the PC's LAN address over http is not one.
  if (!win.isSecureContext) {
    return 'insecure';
  }
  return null;
}

export const GYRO_TEXTS = {
  unsupported: '此浏览器不支持陀螺仪，无法使用体感模式。',
  insecure: '浏览器只向安全连接（HTTPS）提供陀螺仪数据，通过局域网地址打开的页面无法使用体感模式。请使用触控板。',
  denied: '未获得陀螺仪权限。请在浏览器设置中允许“动作与方向”访问后重试。',
  silent: '没有收到陀螺仪数据：此设备可能没有陀螺仪，或浏览器禁止了访问。',
};

export function setupGyro({ toggle, badge, message, send, onChange = () => {} }) {
  let enabled = false;
  let latest = null;
  let frameRequested = false;
  let sawData = false;
  let silenceTimer = null;

  const showMessage = (text) => {
    message.textContent = text ?? '';
    message.hidden = !text;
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
          showMessage(GYRO_TEXTS.silent);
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
      showMessage(GYRO_TEXTS[reason]);
      return;
    }
    // iOS asks the user, and only from inside a tap.
    if (typeof DeviceOrientationEvent.requestPermission === 'function') {
      let answer = 'denied';
      try {
        answer = await DeviceOrientationEvent.requestPermission();
      } catch {
        answer = 'denied';
      }
      if (answer !== 'granted') {
        showMessage(GYRO_TEXTS.denied);
        return;
      }
    }
    showMessage(null);
    setEnabled(true);
  });

  return { stop: () => enabled && setEnabled(false) };
}
