// The settings screen. Pointer speed and gyroscope sensitivity last on the PC only until
// Glideon ends, so the phone keeps the user's choice and sends it again on every connect.
// Scroll speed and natural scrolling are the phone's own: it turns finger travel into notches.
import { toast, vibrate } from './feedback.js';
import { autoStart, config, gyroSensitivity, sleep } from './messages.js';

const STORE = 'glideon.settings';

function load() {
  try {
    return JSON.parse(localStorage.getItem(STORE)) ?? {};
  } catch {
    return {};
  }
}

function save(settings) {
  try {
    localStorage.setItem(STORE, JSON.stringify(settings));
  } catch {
    // Private browsing may refuse storage; the setting still applies for this visit.
  }
}

export function setupSettings({ speed, speedLabel, sensitivity, sensitivityLabel, scrollSpeed,
  scrollSpeedLabel, naturalScrollingSwitch, autoStartSwitch, sleepButton, sleepDialog, send,
  isOpen }) {
  const settings = load();
  // A slider without a frame stays on the phone.
  const sliders = [
    { input: speed, label: speedLabel, name: 'mouseSpeed', frame: config },
    { input: sensitivity, label: sensitivityLabel, name: 'gyroSensitivity', frame: gyroSensitivity },
    { input: scrollSpeed, label: scrollSpeedLabel, name: 'scrollSpeed', frame: null },
  ];

  for (const { input, label, name, frame } of sliders) {
    if (Number.isInteger(settings[name])) {
      input.value = String(settings[name]);
    }
    label.textContent = input.value;
    input.addEventListener('input', () => {
      label.textContent = input.value;
    });
    input.addEventListener('change', () => {
      settings[name] = Number(input.value);
      save(settings);
      if (frame !== null) {
        send(frame(settings[name]));
      }
    });
  }
  autoStartSwitch.checked = settings.autoStart === true;
  naturalScrollingSwitch.checked = settings.naturalScrolling === true;
  naturalScrollingSwitch.addEventListener('change', () => {
    settings.naturalScrolling = naturalScrollingSwitch.checked;
    save(settings);
  });

  autoStartSwitch.addEventListener('change', () => {
    if (!send(autoStart(autoStartSwitch.checked))) {
      autoStartSwitch.checked = !autoStartSwitch.checked;
      toast('未连接电脑，设置没有发送');
      return;
    }
    settings.autoStart = autoStartSwitch.checked;
    save(settings);
    toast(autoStartSwitch.checked ? '已开启开机自动启动' : '已关闭开机自动启动');
  });

  sleepButton.addEventListener('click', () => {
    if (!isOpen()) {
      toast('未连接电脑');
      return;
    }
    sleepDialog.returnValue = '';
    sleepDialog.showModal();
  });
  sleepDialog.addEventListener('close', () => {
    if (sleepDialog.returnValue === 'sleep' && send(sleep())) {
      vibrate(30);
      toast('电脑即将进入睡眠');
    }
  });

  return {
    // How two-finger travel becomes wheel notches, as chosen now.
    scroll: () => ({ natural: naturalScrollingSwitch.checked, speed: Number(scrollSpeed.value) }),
    // Sends the choices the user made on this phone; called when the connection opens.
    resend() {
      for (const { name, frame } of sliders) {
        if (frame !== null && Number.isInteger(settings[name])) {
          send(frame(settings[name]));
        }
      }
    },
  };
}
