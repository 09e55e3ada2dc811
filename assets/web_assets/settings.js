// The settings screen. Pointer speed and gyroscope sensitivity last on the PC only until
// Glideon ends, so the phone keeps the user's choice and sends it again on every connect.
// Scroll speed and natural scrolling are the phone's own: it turns finger travel into notches.
import { toast, vibrate } from './feedback.js';
import { autoStart, config, gyroSensitivity, sleep } from './messages.js';
import { text } from './texts.js';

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
  scrollSpeedLabel, naturalScrollingSwitch, autoStartSwitch, accelerationSwitch, onAcceleration,
  sleepButton, sleepDialog, send, isOpen }) {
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

  // Pointer acceleration is the phone's own business: on unless the user turned it off.
  accelerationSwitch.checked = settings.acceleration !== false;
  onAcceleration(accelerationSwitch.checked);
  accelerationSwitch.addEventListener('change', () => {
    settings.acceleration = accelerationSwitch.checked;
    save(settings);
    onAcceleration(accelerationSwitch.checked);
  });

  autoStartSwitch.addEventListener('change', () => {
    if (!send(autoStart(autoStartSwitch.checked))) {
      autoStartSwitch.checked = !autoStartSwitch.checked;
      toast(text('settingNotSent'));
      return;
    }
    settings.autoStart = autoStartSwitch.checked;
    save(settings);
    toast(text(autoStartSwitch.checked ? 'autoStartOn' : 'autoStartOff'));
  });

  sleepButton.addEventListener('click', () => {
    if (!isOpen()) {
      toast(text('notConnected'));
      return;
    }
    sleepDialog.returnValue = '';
    sleepDialog.showModal();
  });
  sleepDialog.addEventListener('close', () => {
    if (sleepDialog.returnValue === 'sleep' && send(sleep())) {
      vibrate(30);
      toast(text('sleeping'));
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
