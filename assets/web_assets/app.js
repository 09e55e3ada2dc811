// Wires the screens to the control connection and shows its state.
import { ControlConnection } from './connection.js';
import { toast } from './feedback.js';
import { setupGyro } from './gyro.js';
import { setupKeyboard } from './keyboard.js';
import { setupMedia } from './media.js';
import { readVolumeUpdate, socketUrl } from './messages.js';
import { caCertificateUrl, secureOffer, secureUrlRequest } from './secure_page.js';
import { setupSettings } from './settings.js';
import { paintSliders } from './sliders.js';
import { text, translatePage } from './texts.js';
import { setupTrackpad } from './trackpad.js';
import { setupWakeLock } from './wake_lock.js';

const $ = (id) => document.getElementById(id);
const app = $('app');
translatePage();

const STATUS_TEXT = {
  connecting: 'statusConnecting',
  open: 'statusOpen',
  waiting: 'statusClosed',
  refused: 'statusClosed',
};

const BANNER_TEXT = {
  nokey: 'bannerNoKey',
  refused: 'bannerRefused',
  unreachable: 'bannerUnreachable',
  dropped: 'bannerDropped',
};

let connection = null;
const isOpen = () => connection?.isOpen === true;
const send = (frame) => connection?.isOpen === true && connection.send(frame);

// Buttons that do nothing while offline say so instead of failing silently.
const sendOrTell = (frame) => {
  const sent = send(frame);
  if (!sent) {
    toast(text('notConnected'));
  }
  return sent;
};

// Tabs
const tabs = document.querySelectorAll('.tab');
const views = document.querySelectorAll('.view');
function showView(name) {
  for (const tab of tabs) {
    if (tab.dataset.tab === name) {
      tab.setAttribute('aria-current', 'page');
    } else {
      tab.removeAttribute('aria-current');
    }
  }
  for (const view of views) {
    view.hidden = view.dataset.view !== name;
  }
  app.dataset.view = name;
  try {
    sessionStorage.setItem('glideon.view', name);
  } catch {
    // not kept; fine
  }
}
for (const tab of tabs) {
  tab.addEventListener('click', () => showView(tab.dataset.tab));
}
showView((() => {
  try {
    const saved = sessionStorage.getItem('glideon.view');
    return [...tabs].some((tab) => tab.dataset.tab === saved) ? saved : 'trackpad';
  } catch {
    return 'trackpad';
  }
})());

// Screens
const trackpad = setupTrackpad({
  pad: $('pad'),
  ripple: $('pad-ripple'),
  leftButton: $('left-button'),
  rightButton: $('right-button'),
  send,
  scrollSettings: () => settings.scroll(), // read at each scroll, once everything is set up
});
const keyboard = setupKeyboard({
  field: $('text'),
  clearButton: $('clear-input'),
  specialGrid: $('special-keys'),
  shortcutGrid: $('shortcuts'),
  send: sendOrTell,
  isOpen,
});
const media = setupMedia({
  root: $('view-media'),
  slider: $('volume'),
  label: $('volume-value'),
  send: sendOrTell,
});
// Over plain http, the https form of this page, once the PC has said which one serves it.
let securePage = null;
const gyro = setupGyro({
  toggle: $('gyro-toggle'),
  badge: $('gyro-badge'),
  message: $('gyro-message'),
  messageText: $('gyro-message-text'),
  secureLink: $('gyro-secure-link'),
  securePage: () => securePage,
  send,
  onChange: (on) => app.classList.toggle('gyro-on', on),
});
const settings = setupSettings({
  speed: $('mouse-speed'),
  speedLabel: $('mouse-speed-value'),
  sensitivity: $('gyro-sensitivity'),
  sensitivityLabel: $('gyro-sensitivity-value'),
  scrollSpeed: $('scroll-speed'),
  scrollSpeedLabel: $('scroll-speed-value'),
  naturalScrollingSwitch: $('natural-scrolling'),
  autoStartSwitch: $('auto-start'),
  accelerationSwitch: $('acceleration'),
  onAcceleration: (on) => trackpad.setAcceleration(on),
  sleepButton: $('sleep'),
  sleepDialog: $('sleep-dialog'),
  send: sendOrTell,
  isOpen,
});

paintSliders(app);

// The secure connection: over http, the way to the https page the PC names, with the PC's CA
// certificate and how to trust it; or why there is none on this address, and then nothing to
// trust either. A PC without TLS answers 404: then there is no secure page to offer.
let caUrl = caCertificateUrl(location.search);
let tlsOff = false;
let secureNotHere = false;
const showSecureCard = () => {
  $('secure-offer').hidden = securePage === null;
  if (securePage !== null) {
    $('secure-link').href = securePage;
  }
  $('secure-on').hidden = location.protocol !== 'https:';
  $('secure-off').hidden = !tlsOff;
  $('secure-not-here').hidden = !secureNotHere;
  $('ca-trust').hidden = caUrl === null || secureNotHere;
  if (caUrl !== null) {
    $('ca-link').href = caUrl;
  }
};
showSecureCard();
const secureUrlUrl = secureUrlRequest(location.search);
if (secureUrlUrl !== null) {
  fetch(secureUrlUrl, { cache: 'no-store' }).then(async (answer) => {
    if (answer.status === 404) {
      caUrl = null;
      tlsOff = true;
    } else if (answer.ok) {
      ({ page: securePage, notHere: secureNotHere } = secureOffer(
        { protocol: location.protocol, secure: isSecureContext }, await answer.json()));
    }
    showSecureCard();
  }).catch(() => {}); // unreachable: the connection banner says so
}
const wakeLock = setupWakeLock();

// Connection state
const statusLabel = $('status');
const statusText = $('status-text');
const banner = $('banner');
const bannerText = $('banner-text');
const retryButton = $('retry');
let countdown = null;

function showBanner(text, { retry = false } = {}) {
  banner.hidden = text === null;
  bannerText.textContent = text ?? '';
  retryButton.hidden = !retry;
}

function showState({ state, reason, retryAt }) {
  app.dataset.connection = state;
  statusLabel.dataset.state = state;
  statusText.textContent = text(STATUS_TEXT[state]);
  clearInterval(countdown);
  if (state === 'open') {
    showBanner(null);
    return;
  }
  if (state === 'refused') {
    // Retrying cannot help: the key is gone until the QR code is scanned again.
    gyro.stop();
    showBanner(text(BANNER_TEXT.refused));
    return;
  }
  if (reason === null) {
    showBanner(null); // first attempt: the status pill says enough
    return;
  }
  const reasonText = text(BANNER_TEXT[reason]);
  if (state !== 'waiting' || reason !== 'unreachable') {
    showBanner(reasonText, { retry: state === 'waiting' });
    return;
  }
  const tick = () => {
    const seconds = Math.max(0, Math.ceil((retryAt - Date.now()) / 1000));
    showBanner(text('bannerRetryIn', { text: reasonText, seconds }), { retry: true });
  };
  tick();
  countdown = setInterval(tick, 1000);
}

const url = socketUrl(location.host, location.search, location.protocol);
if (url === null) {
  app.dataset.connection = 'refused';
  statusLabel.dataset.state = 'refused';
  statusText.textContent = text(STATUS_TEXT.refused);
  showBanner(text(BANNER_TEXT.nokey));
} else {
  connection = new ControlConnection({
    socketUrl: url,
    probeUrl: location.href,
    onState: (state) => {
      wakeLock.setConnected(state.state === 'open');
      if (state.state !== 'open') {
        trackpad.reset();
      } else {
        settings.resend();
        keyboard.resync();
      }
      showState(state);
    },
    onMessage: (data) => {
      const volume = readVolumeUpdate(data);
      if (volume !== null) {
        media.showVolume(volume);
      }
    },
  });
  retryButton.addEventListener('click', () => connection.connect());
  // A phone that wakes up or gets its network back should not wait out the pause.
  const reconnectNow = () => {
    if (!connection.isOpen && connection.state.state === 'waiting') {
      connection.connect();
    }
  };
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      reconnectNow();
    }
  });
  window.addEventListener('online', reconnectNow);
  connection.connect();
}
